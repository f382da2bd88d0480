#pragma once
// The command line of spindra-cli.

#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

struct CliOptions {
  enum class Action { Rotate, Level, Help, Version };
  Action action = Action::Rotate;
  double angle = 0.0;  // radians
  bool crop = false;
  bool cropToFit = false;
  bool autoLevel = false;  // turn by the angle `level` finds
  std::optional<ColorRef> background;       // kNoColor: transparent
  std::optional<ColorRef> gifTransparent;   // kNoColor: none
  int threads = 0;                          // 0: one per core
  bool verbose = false;
  std::string input;
  std::string output;
};

// Parses argv[1...]; nullopt with `*error` set to a one-line reason on a usage error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// "#RRGGBB" as 0x00BBGGRR; nullopt unless it is exactly that form.
std::optional<ColorRef> ParseHexColor(const std::string& text);

const char* CliUsage();
