#pragma once
// The command line of spindra-cli.

#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

struct CliOptions {
  enum class Action { Rotate, Help, Version };
  Action action = Action::Rotate;
  double angle = 0.0;  // radians
  bool crop = false;
  std::optional<ColorRef> background;       // kNoColor: transparent
  std::optional<ColorRef> gifTransparent;   // kNoColor: none
  int threads = 0;                          // 0: one per core
  bool verbose = false;
  std::optional<int> quality;  // JPEG re-encoding quality 1..100; given, the lossless path is off
  bool stripMetadata = false;  // no EXIF, XMP or IPTC in the output
  bool stripIcc = false;       // no colour profile in the output
  std::string input;
  std::string output;
};

// Parses argv[1...]; nullopt with `*error` set to a one-line reason on a usage error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// "#RRGGBB" as 0x00BBGGRR; nullopt unless it is exactly that form.
std::optional<ColorRef> ParseHexColor(const std::string& text);

const char* CliUsage();
