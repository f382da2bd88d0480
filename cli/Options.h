#pragma once
// The command line of spindra-cli.

#include <optional>
#include <string>
#include <vector>

#include "imaging/Interpolation.h"
#include "platform/Bitmap.h"

// One worker of several that share a list: it takes the inputs at positions index, index +
// count, index + 2 * count, ...
struct Shard {
  int index = 0;
  int count = 1;
};

struct CliOptions {
  enum class Action { Rotate, Level, Help, Version };
  Action action = Action::Rotate;
  double angle = 0.0;  // radians
  bool crop = false;
  bool cropToFit = false;
  Interpolation interpolation = Interpolation::Bilinear;
  bool autoLevel = false;                   // turn by the angle `level` finds
  std::optional<ColorRef> background;       // kNoColor: transparent
  std::optional<ColorRef> gifTransparent;   // kNoColor: none
  int threads = 0;                          // 0: one per core
  bool verbose = false;
  std::vector<std::string> inputs;          // one, or with outputDir any number (level: one)
  std::string output;                       // the two-operand form's OUTPUT
  std::optional<std::string> outputDir;     // a batch: every input saved into this folder
  std::optional<std::string> format;        // a batch's output extension, without the dot
  std::optional<int> quality;               // JPEG re-encoding 1..100; given, no lossless turns
  bool stripMetadata = false;               // no EXIF, XMP or IPTC in the outputs
  bool stripIcc = false;                    // no colour profile in the outputs
  std::optional<std::string> fromList;      // a batch's further inputs, read from this file ("-": stdin)
  bool nullSeparated = false;               // the list's names end in NUL bytes, not newlines
  std::optional<Shard> shard;               // only this worker's share of the inputs
  bool skipExisting = false;                // leave inputs whose output is up to date
  std::optional<std::string> report;        // a batch appends one JSON line per input here
};

// Parses argv[1...]; nullopt with `*error` set to a one-line reason on a usage error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// The reason --quality cannot be given with these outputs, or nullopt; checked again once a
// batch has read its list.
std::optional<std::string> QualityProblem(const CliOptions& options);

// "#RRGGBB" as 0x00BBGGRR; nullopt unless it is exactly that form.
std::optional<ColorRef> ParseHexColor(const std::string& text);

// The --help text, its option lines made from the table of options.
std::string CliUsage();
