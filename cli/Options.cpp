#include "cli/Options.h"

#include <cmath>

#include "session/AngleText.h"
#include "formats/FormatTable.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<double> ParseFiniteNumber(const std::string& text) {
  if (!IsDecimalNumber(text)) return std::nullopt;
  const double value = ParseAngleText(text);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseThreadCount(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 1024) return std::nullopt;
  return value;
}

std::optional<int> ParseQuality(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 100) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ColorRef> ParseHexColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(text[1 + 2 * i]);
    const int low = HexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = high * 16 + low;
  }
  return MakeColorRef(static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                      static_cast<std::uint8_t>(channels[2]));
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error) {
  CliOptions options;
  if (args.empty()) {
    *error = "missing command";
    return std::nullopt;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    options.action = CliOptions::Action::Help;
    return options;
  }
  if (args.size() == 1 && args[0] == "--version") {
    options.action = CliOptions::Action::Version;
    return options;
  }
  if (args[0] != "rotate") {
    *error = args[0].rfind("-", 0) == 0 ? "unknown option '" + args[0] + "'" : "unknown command '" + args[0] + "'";
    return std::nullopt;
  }

  std::vector<std::string> files;
  bool haveDegrees = false, haveRadians = false, optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.action = CliOptions::Action::Help;
      return options;
    }
    // "--name value" or "--name=value".
    std::optional<std::string> inlineValue;
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = arg.substr(equals + 1);
      arg.erase(equals);
    }
    const bool takesValue = arg == "--degrees" || arg == "--radians" || arg == "--background" ||
                            arg == "--gif-transparent" || arg == "--threads" || arg == "--quality";
    if (!takesValue && arg != "--crop" && arg != "--verbose" && arg != "--strip-metadata" && arg != "--strip-icc") {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
    if (!takesValue && inlineValue) {
      *error = "option '" + arg + "' takes no value";
      return std::nullopt;
    }
    std::string value;
    if (takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        *error = "option '" + arg + "' needs a value";
        return std::nullopt;
      }
    }

    if (arg == "--crop") {
      options.crop = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--strip-metadata") {
      options.stripMetadata = true;
    } else if (arg == "--strip-icc") {
      options.stripIcc = true;
    } else if (arg == "--quality") {
      options.quality = ParseQuality(value);
      if (!options.quality) {
        *error = "--quality takes a whole number from 1 to 100, not '" + value + "'";
        return std::nullopt;
      }
    } else if (arg == "--degrees" || arg == "--radians") {
      const std::optional<double> number = ParseFiniteNumber(value);
      if (!number) {
        *error = "'" + value + "' is not a number for " + arg + " (write it like 12.5 or -1e-3)";
        return std::nullopt;
      }
      if (arg == "--degrees") {
        haveDegrees = true;
        options.angle = DegreesToRadians(*number);
      } else {
        haveRadians = true;
        options.angle = *number;
      }
    } else if (arg == "--background") {
      options.background = value == "transparent" ? std::optional<ColorRef>(kNoColor) : ParseHexColor(value);
      if (!options.background) {
        *error = "--background takes 'transparent' or '#RRGGBB', not '" + value + "'";
        return std::nullopt;
      }
    } else if (arg == "--gif-transparent") {
      options.gifTransparent = value == "none" ? std::optional<ColorRef>(kNoColor) : ParseHexColor(value);
      if (!options.gifTransparent) {
        *error = "--gif-transparent takes 'none' or '#RRGGBB', not '" + value + "'";
        return std::nullopt;
      }
    } else if (arg == "--threads") {
      const std::optional<int> threads = ParseThreadCount(value);
      if (!threads) {
        *error = "--threads takes a whole number from 1 to 1024, not '" + value + "'";
        return std::nullopt;
      }
      options.threads = *threads;
    }
  }
  if (haveDegrees && haveRadians) {
    *error = "give either --degrees or --radians, not both";
    return std::nullopt;
  }
  if (files.size() != 2) {
    *error = files.size() < 2 ? "rotate needs an INPUT and an OUTPUT file" : "rotate takes one INPUT and one OUTPUT file";
    return std::nullopt;
  }
  if (files[0].empty() || files[1].empty()) {
    *error = "a file name is empty";
    return std::nullopt;
  }
  options.input = files[0];
  options.output = files[1];
  if (options.quality && FileTypeFromPath(options.output) != kFileTypeJpeg) {
    *error = "--quality is for a JPEG output only";
    return std::nullopt;
  }
  return options;
}

const char* CliUsage() {
  return "Usage: spindra-cli rotate [OPTIONS] INPUT OUTPUT\n"
         "Turns the picture INPUT and saves the rendering as OUTPUT. The formats follow the\n"
         "extensions (.bmp .gif .jpg .jpeg .jpe .jfif .png .tif .tiff; any other means BMP).\n"
         "\n"
         "  --degrees D          turn by D degrees (counter-clockwise), converted as the angle\n"
         "                       dialog converts a typed angle\n"
         "  --radians R          turn by R radians, taken as the double nearest R\n"
         "  --crop               keep the picture's size (by default the canvas grows to hold\n"
         "                       the whole turned picture)\n"
         "  --background C       'transparent' (default) or '#RRGGBB': the colour of the\n"
         "                       uncovered corners (a JPEG gets white when transparent)\n"
         "  --gif-transparent C  'none' or '#RRGGBB': the transparent colour of a GIF output\n"
         "                       (default: the input GIF's own, otherwise none)\n"
         "  --threads N          rotation threads (default: one per core)\n"
         "  --verbose            one line per stage on standard error with its time\n"
         "  --quality N          JPEG quality 1-100 (default 100) for a JPEG output; given, a\n"
         "                       quarter turn of a JPEG is re-encoded instead of turned losslessly\n"
         "  --strip-metadata     write no EXIF, XMP or IPTC (kept by default; the colour\n"
         "                       profile stays)\n"
         "  --strip-icc          write no colour profile\n"
         "\n"
         "  spindra-cli --help       this text\n"
         "  spindra-cli --version    the version\n"
         "\n"
         "Exit status: 0 written; 1 the input cannot be opened; 2 the output cannot be saved;\n"
         "64 a usage error.\n";
}
