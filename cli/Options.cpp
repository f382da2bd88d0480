/*
 * Turns the arguments into CliOptions or into one line saying what is wrong with them.
 * ParseCliOptions picks the command; for rotate it walks the arguments once, sends options through
 * ParseOption to the functions of the option table and gathers the rest as files. The values
 * collect in one Parsing, and CheckOperands judges the combination only after the walk, so options
 * and files may come in any order. CliUsage prints the same table, which keeps the help and the
 * parser in step.
 */
#include "cli/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "cli/OutputNames.h"
#include "formats/FormatTable.h"
#include "session/AngleText.h"

namespace {

// Standard input and output are not pictures here: a file named '-' is still reachable.
constexpr std::string_view kDashNotSupported = "'-' is not supported; write ./- for a file named -";

// The options parsed so far, with what the checks after the last argument need.
struct Parsing {
  CliOptions options;
  // Both angle options write the same options.angle, so these flags are what shows CheckOperands
  // that both were given, or that one was given beside --auto-level.
  bool haveDegrees = false;
  bool haveRadians = false;
};

// Applies an option's value; the reason for a usage error, or nullopt.
using ApplyOption = std::optional<std::string> (*)(Parsing& parsing, const std::string& value);

// One entry per option: adding an option is adding an entry (and its field in CliOptions).
struct OptionEntry {
  std::string_view name;      // "--degrees"
  std::string_view valueName; // "D"; empty when the option takes no value
  std::string_view help;      // the --help text, lines separated by '\n'
  ApplyOption apply;
};

// The value 0 to 15 of a hex digit in either case, or -1 for any other character, which callers
// must test before they calculate with it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number as the angle dialog reads a typed one.
std::optional<double> ParseFiniteNumber(const std::string& text) {
  if (!IsDecimalNumber(text)) return std::nullopt;
  const double value = ParseAngleText(text);
  // Keeps infinity and NaN out of the angle even when the text has the form of a number.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A whole number in [low, high], written as nothing but its digits (and a leading '-').
std::optional<int> ParseIntIn(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or '+' and ignores the locale. It stops at the first
  // character that does not fit, so stop != end refuses "12x"; empty text and a number too large
  // for int come back as a failure.
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

// "K/N" with 0 <= K < N.
std::optional<Shard> ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  constexpr int kMost = 1 << 30;
  // The count is read first because it bounds the index: "3/8" allows 0 to 7 and passes, "8/8" is
  // refused. With "1/2/3" the part after the first slash is "2/3", which is not a whole number, so
  // that fails too.
  const std::optional<int> count = ParseIntIn(text.substr(slash + 1), 1, kMost);
  if (!count) return std::nullopt;
  const std::optional<int> index = ParseIntIn(text.substr(0, slash), 0, *count - 1);
  if (!index) return std::nullopt;
  return Shard{*index, *count};
}

// Shared by --degrees and --radians; `degrees` selects the flag, the conversion and the option
// named in the message. The angle is kept in radians either way, so 90 degrees is stored as about
// 1.5708.
std::optional<std::string> ApplyAngle(Parsing& parsing, const std::string& value, bool degrees) {
  const std::optional<double> number = ParseFiniteNumber(value);
  if (!number) {
    return "'" + value + "' is not a number for " + (degrees ? "--degrees" : "--radians") +
           " (write it like 12.5 or -1e-3)";
  }
  (degrees ? parsing.haveDegrees : parsing.haveRadians) = true;
  parsing.options.angle = degrees ? DegreesToRadians(*number) : *number;
  return std::nullopt;
}

// The order here is the order of the --help text. The lambdas must capture nothing, or they would
// not convert to the plain function pointer ApplyOption; what they need comes in through Parsing.
// An option given twice simply overwrites its earlier value, so the last one counts.
constexpr OptionEntry kOptions[] = {
    {"--degrees", "D", "turn by D degrees (counter-clockwise), converted as the angle\ndialog converts a typed angle",
     [](Parsing& p, const std::string& v) { return ApplyAngle(p, v, true); }},
    {"--radians", "R", "turn by R radians, taken as the double nearest R",
     [](Parsing& p, const std::string& v) { return ApplyAngle(p, v, false); }},
    {"--crop", "", "keep the picture's size (by default the canvas grows to hold\nthe whole turned picture)",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.crop = true;
       return std::nullopt;
     }},
    {"--crop-to-fit", "",
     "cut the output to the largest rectangle of the picture's shape\nthat the turned picture fills: no empty corners",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.cropToFit = true;
       return std::nullopt;
     }},
    {"--interpolation", "I",
     "'bilinear' (default) or 'sharp': how the turned picture reads the\npicture between its pixels; sharp keeps fine detail",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       if (v == "bilinear") {
         p.options.interpolation = Interpolation::Bilinear;
       } else if (v == "sharp") {
         p.options.interpolation = Interpolation::Sharp;
       } else {
         return "--interpolation takes 'bilinear' or 'sharp', not '" + v + "'";
       }
       return std::nullopt;
     }},
    {"--auto-level", "", "turn by the angle that 'level' prints (no clear level: by 0)",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.autoLevel = true;
       return std::nullopt;
     }},
    {"--background", "C",
     "'transparent' (default) or '#RRGGBB': the colour of the\nuncovered corners (a JPEG gets white when transparent)",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       // 'transparent' is stored as a set value, kNoColor. An empty optional therefore means only
       // that the text was neither that word nor a colour, which is what the next line tests.
       p.options.background = v == "transparent" ? std::optional<ColorRef>(kNoColor) : ParseHexColor(v);
       if (!p.options.background) return "--background takes 'transparent' or '#RRGGBB', not '" + v + "'";
       return std::nullopt;
     }},
    {"--gif-transparent", "C",
     "'none' or '#RRGGBB': the transparent colour of a GIF output\n(default: the input GIF's own, otherwise none)",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       // As with --background, 'none' becomes the set value kNoColor and an empty optional marks
       // text that could not be read.
       p.options.gifTransparent = v == "none" ? std::optional<ColorRef>(kNoColor) : ParseHexColor(v);
       if (!p.options.gifTransparent) return "--gif-transparent takes 'none' or '#RRGGBB', not '" + v + "'";
       return std::nullopt;
     }},
    {"--output-dir", "DIR",
     "save every INPUT into the existing folder DIR under its own file\nname; the inputs are turned side by side",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       if (v.empty()) return std::string("--output-dir takes a folder, not ''");
       // Refused here because CheckOperands looks for '-' only among the file operands, not among
       // option values.
       if (v == "-") return std::string(kDashNotSupported);
       p.options.outputDir = v;
       return std::nullopt;
     }},
    {"--format", "EXT",
     "with --output-dir: write every output in the format that the\nextension EXT (one of those above, without the dot) names, and\nname it so",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       // The extension is kept as typed, without a dot; QualityProblem puts the dot in front when
       // it needs a path.
       if (!IsKnownExtension(v)) return "--format takes one of " + ExtensionList("") + ", not '" + v + "'";
       p.options.format = v;
       return std::nullopt;
     }},
    {"--threads", "N", "threads for the whole run (default: one per core)",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       // Starts at 1 because main takes a count that is not above 0 to mean that none was given,
       // and then uses the machine's own budget.
       const std::optional<int> threads = ParseIntIn(v, 1, 1024);
       if (!threads) return "--threads takes a whole number from 1 to 1024, not '" + v + "'";
       p.options.threads = *threads;
       return std::nullopt;
     }},
    {"--verbose", "", "one line per stage on standard error with its time (in a\nbatch, each begins with the input's name)",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.verbose = true;
       return std::nullopt;
     }},
    {"--quality", "N",
     "quality 1-100 of a JPEG output (default: a JPEG input's own\nquality and chroma sampling, else 100), or of a HEIF, AVIF,\nWebP or JPEG XL output (default 90); given, a quarter turn of\na JPEG is encoded afresh instead of turned losslessly",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       // The result goes straight into the options, also when it is empty; that does no harm, as
       // the error returned next ends the parse.
       p.options.quality = ParseIntIn(v, 1, 100);
       if (!p.options.quality) return "--quality takes a whole number from 1 to 100, not '" + v + "'";
       return std::nullopt;
     }},
    {"--strip-metadata", "", "write no EXIF, XMP or IPTC (kept by default, corrected for the\nturn; the colour profile stays)",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.stripMetadata = true;
       return std::nullopt;
     }},
    {"--strip-icc", "", "write no ICC colour profile",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.stripIcc = true;
       return std::nullopt;
     }},
    {"--from-list", "FILE",
     "with --output-dir: turn the files named in FILE too, one name a\nline, after the INPUTs ('-': standard input; empty lines are\nskipped)",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       if (v.empty()) return std::string("--from-list takes a file, not ''");
       // '-' is let through here, unlike for --output-dir, since ReadInputList takes it as
       // standard input. Only the name is stored; the list is not read during parsing.
       p.options.fromList = v;
       return std::nullopt;
     }},
    {"--null", "", "with --from-list: the names in the list end with a NUL byte, as\n'find -print0' writes them, instead of a newline",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.nullSeparated = true;
       return std::nullopt;
     }},
    {"--shard", "K/N",
     "with --output-dir: turn only the inputs whose position among all\nof them (INPUTs, then the list; counted from 0) is K modulo N,\nso that N runs given K = 0 ... N-1 turn every input once",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       // "0/1" is valid and takes every input; ShardPositions later steps through the positions by
       // the count.
       p.options.shard = ParseShard(v);
       if (!p.options.shard) return "--shard takes K/N with whole numbers 0 <= K < N, not '" + v + "'";
       return std::nullopt;
     }},
    {"--skip-existing", "",
     "with --output-dir: leave an input alone when its output exists\nand is not older than the input, so that a stopped run resumes",
     [](Parsing& p, const std::string&) -> std::optional<std::string> {
       p.options.skipExisting = true;
       return std::nullopt;
     }},
    {"--report", "FILE",
     "with --output-dir: append one JSON line to FILE as each input\nends: input, output, status (written, skipped or failed), reason,\ndegrees, seconds",
     [](Parsing& p, const std::string& v) -> std::optional<std::string> {
       if (v.empty()) return std::string("--report takes a file, not ''");
       p.options.report = v;
       return std::nullopt;
     }},
};

// Matches the whole name, so a shortened one such as "--deg" is unknown. The pointer leads into
// the constant table and stays valid for the whole run; nullptr means there is no such option.
const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// One option at args[*i] ("--name value" or "--name=value"), moving *i past its value.
std::optional<std::string> ParseOption(const std::vector<std::string>& args, std::size_t* i, Parsing& parsing) {
  std::string name = args[*i];
  std::optional<std::string> inlineValue;
  // Splits at the first '=', so a value may hold more of them: "--report=a=b" gives the name
  // "--report" and the value "a=b". Only names with two dashes are split; "-x=1" stays whole and
  // is reported as unknown in full.
  const std::size_t equals = name.find('=');
  if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
    inlineValue = name.substr(equals + 1);
    name.erase(equals);
  }
  const OptionEntry* entry = FindOption(name);
  if (entry == nullptr) return "unknown option '" + name + "'";
  const bool takesValue = !entry->valueName.empty();
  // inlineValue is set even when nothing follows the '=', so "--crop=" is refused as well.
  if (!takesValue && inlineValue) return "option '" + name + "' takes no value";
  std::string value;
  if (inlineValue) {
    value = *inlineValue;
  } else if (takesValue) {
    if (*i + 1 >= args.size()) return "option '" + name + "' needs a value";
    // The next argument is taken whatever it looks like, which is what lets "--degrees -5" work.
    // It also means that "--degrees --crop" hands "--crop" to the number check, which refuses it.
    // The caller's loop then steps on from the value, not from the name.
    value = args[++*i];
  }
  return entry->apply(parsing, value);
}

// What the operands and the options given together must satisfy.
std::optional<std::string> CheckOperands(Parsing& parsing, std::vector<std::string> files) {
  // The checks run in a fixed order and the first that fails gives the message. On success the
  // files have become options.inputs, and options.output for a single picture.
  CliOptions& options = parsing.options;
  if (parsing.haveDegrees && parsing.haveRadians) return std::string("give either --degrees or --radians, not both");
  if (options.crop && options.cropToFit) return std::string("give either --crop or --crop-to-fit, not both");
  if (options.autoLevel && (parsing.haveDegrees || parsing.haveRadians))
    return std::string("--auto-level finds the angle itself: give no --degrees or --radians with it");
  if (!options.outputDir) {
    const std::pair<bool, const char*> batchOnly[] = {{options.format.has_value(), "--format"},
                                                      {options.fromList.has_value(), "--from-list"},
                                                      {options.shard.has_value(), "--shard"},
                                                      {options.skipExisting, "--skip-existing"},
                                                      {options.report.has_value(), "--report"}};
    // With several of these given, the one named is the first in the list above, not the first on
    // the command line.
    for (const auto& [given, name] : batchOnly) {
      if (given) return std::string(name) + " needs --output-dir";
    }
  }
  if (options.nullSeparated && !options.fromList) return std::string("--null needs --from-list");
  // Runs before the files are counted, so a lone '-' gets its own message and not one about
  // missing operands.
  for (const std::string& file : files) {
    if (file.empty()) return std::string("a file name is empty");
    if (file == "-") return std::string(kDashNotSupported);
  }
  if (options.outputDir) {
    // A list may supply all the inputs, so no operand is needed beside --from-list.
    if (files.empty() && !options.fromList) return std::string("rotate --output-dir needs at least one INPUT");
    // Must come before QualityProblem, which reads options.inputs when no --format is given.
    // `files` has been moved from here on and must not be used again.
    options.inputs = std::move(files);
    return QualityProblem(options);
  }
  if (files.size() != 2) {
    return std::string(files.size() < 2 ? "rotate needs an INPUT and an OUTPUT file"
                                        : "rotate takes one INPUT and one OUTPUT file (or INPUT... --output-dir DIR)");
  }
  options.inputs = {files[0]};
  options.output = files[1];
  return QualityProblem(options);
}

// "  --name VALUE" padded to the help column, then the help lines under each other.
void AppendOptionHelp(std::string& text, const OptionEntry& entry) {
  constexpr std::size_t kHelpColumn = 23;
  std::string head = "  " + std::string(entry.name);
  if (!entry.valueName.empty()) head += " " + std::string(entry.valueName);
  // Pads to the help column but leaves at least one space after a long head: the 8 characters of "
  // --crop" become 23, while a head of 30 would become 31.
  head.resize(head.size() + 1 < kHelpColumn ? kHelpColumn : head.size() + 1, ' ');
  std::string_view help = entry.help;
  for (;;) {
    const std::size_t end = help.find('\n');
    text += head;
    // On the last line end is npos, and substr then gives all that remains.
    text += help.substr(0, end);
    text += '\n';
    if (end == std::string_view::npos) break;
    help.remove_prefix(end + 1);
    // From the second line on the head is blank, which lines the text up under the first help
    // line.
    head.assign(kHelpColumn, ' ');
  }
}

// "level [--verbose] [--] INPUT".
std::optional<CliOptions> ParseLevelCommand(const std::vector<std::string>& args, std::string* error) {
  // Reads its arguments without the option table, since level knows only --verbose and help. The
  // caller has already matched args[0], so the walk starts at 1.
  CliOptions options;
  options.action = CliOptions::Action::Level;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsHelp(arg)) {
      // Returns at once, before the files are counted, so "level --help" needs no INPUT. An
      // unknown option standing before it is still reported first.
      options.action = CliOptions::Action::Help;
      return options;
    } else if (!optionsEnded && arg == "--verbose") {
      options.verbose = true;
    } else if (!optionsEnded && arg.size() >= 2 && arg[0] == '-') {
      *error = "unknown option '" + arg + "' for level";
      return std::nullopt;
    } else {
      // A lone '-' and an empty argument land here too; the check of the single name below refuses
      // them. After "--" a name may begin with a dash.
      files.push_back(arg);
    }
  }
  if (files.size() != 1) {
    *error = files.empty() ? "level needs an INPUT file" : "level takes one INPUT file";
    return std::nullopt;
  }
  if (files[0].empty() || files[0] == "-") {
    *error = files[0].empty() ? std::string("a file name is empty") : std::string(kDashNotSupported);
    return std::nullopt;
  }
  options.inputs = {files[0]};
  return options;
}

}  // namespace

// --quality is for outputs whose writer takes one (JPEG, HEIF, AVIF, WebP, JPEG XL): the
// two-operand OUTPUT, a batch's --format, or else each batch input's own format.
std::optional<std::string> QualityProblem(const CliOptions& options) {
  // Without --quality there is nothing to check, so formats matter only when it was given.
  if (!options.quality) return std::nullopt;
  const auto jpeg = [](const std::string& path) { return FormatOf(FileTypeFromPath(path)).takesQuality; };
  // True when the outputs all have a format that takes a quality, which is wider than JPEG.
  bool allJpeg = false;
  if (!options.outputDir) {
    allJpeg = jpeg(options.output);
  } else if (options.format) {
    // Makes a bare path such as ".jpg" out of "jpg", so that the type is found the same way as for
    // a real output name.
    allJpeg = jpeg("." + *options.format);
  } else {
    // A single input of another format is enough to refuse the option. With no inputs all_of gives
    // true, so a run fed by --from-list alone passes here on the inputs known at this call.
    allJpeg = std::all_of(options.inputs.begin(), options.inputs.end(), jpeg);
  }
  if (!allJpeg) return std::string("--quality is for a JPEG, HEIF, AVIF, WebP or JPEG XL output only");
  return std::nullopt;
}

std::optional<ColorRef> ParseHexColor(const std::string& text) {
  // Fixes the length at seven first, so the indexes up to 6 in the loop stay inside the text.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(text[1 + 2 * i]);
    const int low = HexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "#1aFF00" the first pair is 1 * 16 + 10 = 26, then come 255 and 0. Two digits reach 255
    // at most, so the casts below lose nothing.
    channels[i] = high * 16 + low;
  }
  return MakeColorRef(static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                      static_cast<std::uint8_t>(channels[2]));
}

// `*error` is written only when nullopt is returned, and must then point to a string. Help and
// version come back as ordinary options with another action, for the caller to carry out.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error) {
  Parsing parsing;
  if (args.empty()) {
    *error = "missing command";
    return std::nullopt;
  }
  // These stand for a command only when they are the sole argument; after rotate or level, help is
  // recognised in the walk over the arguments.
  if (args.size() == 1 && (IsHelp(args[0]) || args[0] == "--version")) {
    parsing.options.action = IsHelp(args[0]) ? CliOptions::Action::Help : CliOptions::Action::Version;
    return parsing.options;
  }
  if (args[0] == "level") return ParseLevelCommand(args, error);
  if (args[0] != "rotate") {
    *error = args[0].rfind("-", 0) == 0 ? "unknown option '" + args[0] + "'" : "unknown command '" + args[0] + "'";
    return std::nullopt;
  }

  std::vector<std::string> files;
  bool optionsEnded = false;
  // ParseOption may move i forward to the value it used, so that value is not seen again as an
  // operand.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone '-' and an empty argument count as files here, so that CheckOperands can refuse them
    // with a message of their own. Once "--" has been met, even "--crop" is a file name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      // Leaves before CheckOperands, so help is given without files or with options that clash.
      parsing.options.action = CliOptions::Action::Help;
      return parsing.options;
    } else if (std::optional<std::string> problem = ParseOption(args, &i, parsing)) {
      *error = std::move(*problem);
      return std::nullopt;
    }
  }
  // Waits for the end of the walk because these rules depend on the full set of options and files,
  // wherever each one stood.
  if (std::optional<std::string> problem = CheckOperands(parsing, std::move(files))) {
    *error = std::move(*problem);
    return std::nullopt;
  }
  return parsing.options;
}

std::string CliUsage() {
  std::string text =
      "Usage: spindra-cli rotate [OPTIONS] INPUT OUTPUT\n"
      "       spindra-cli rotate [OPTIONS] INPUT... --output-dir DIR [--format EXT]\n"
      "       spindra-cli rotate [OPTIONS] [INPUT...] --from-list FILE --output-dir DIR\n"
      "       spindra-cli level [--verbose] INPUT\n"
      "Turns the picture INPUT and saves the rendering as OUTPUT. The formats follow the\n"
      "extensions (" + ExtensionList() + "; any other is written as BMP,\n"
      "with a warning). With --output-dir every INPUT is turned and saved into DIR under its\n"
      "own file name, side by side on the cores; one that fails does not stop the others.\n"
      "\n";
  // Comes from the table that ParseOption searches, so a new entry shows up in the help without a
  // change here. The fixed text around it, with the exit statuses and examples, has to be kept up
  // by hand.
  for (const OptionEntry& entry : kOptions) AppendOptionHelp(text, entry);
  text +=
      "\n"
      "  spindra-cli level INPUT  print the angle in degrees (two decimals) that levels the\n"
      "                           picture's horizon or verticals, or 'none' when it has no\n"
      "                           clear structure within 20 degrees; with --verbose one line\n"
      "                           on standard error says what it levelled by:\n"
      "                           family=horizontal|vertical|text support=N confidence=0.xx\n"
      "  spindra-cli --help       this text\n"
      "  spindra-cli --version    the version\n"
      "\n"
      "Exit status: 0 written (level: printed); 1 the input (or a batch's list) cannot be\n"
      "opened; 2 the output (or the report) cannot be saved; 3 level found no clear\n"
      "structure; 64 a usage error. In a batch: 0\n"
      "when every output was written, otherwise the status of the first INPUT (in the order\n"
      "given) that failed; skipped inputs count as written. On SIGINT or SIGTERM a batch\n"
      "takes no further input, finishes those under way (a second signal stops at once,\n"
      "leaving no partial output), prints 'interrupted after N of M inputs' and exits with\n"
      "130 or 143.\n"
      "\n"
      "Examples:\n"
      "  spindra-cli rotate --degrees 90 --format png --output-dir turned photos/*.jpg\n"
      "  find scans -name '*.tif' -print0 |\n"
      "    spindra-cli rotate --auto-level --from-list - --null --output-dir level\n"
      "  spindra-cli rotate --degrees 2 --from-list all.txt --shard 3/8 --output-dir out\n"
      "  spindra-cli rotate --degrees 2 --from-list all.txt --skip-existing --output-dir out\n"
      "  spindra-cli rotate --degrees 2 --from-list all.txt --report out.jsonl --output-dir out\n";
  return text;
}
