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
  std::vector<std::string> inputs;          // one, or with outputDir any number
  std::string output;                       // the two-operand form's OUTPUT
  std::optional<std::string> outputDir;     // a batch: every input saved into this folder
  std::optional<std::string> format;        // a batch's output extension, without the dot
};

// Parses argv[1...]; nullopt with `*error` set to a one-line reason on a usage error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// "#RRGGBB" as 0x00BBGGRR; nullopt unless it is exactly that form.
std::optional<ColorRef> ParseHexColor(const std::string& text);

// The --help text, its option lines made from the table of options.
std::string CliUsage();
