#pragma once
// One picture through the pipeline of the desktop program: open, turn, save. It runs the
// same flows, with a script answering their questions: yes to the GIF question, and the
// chosen transparent colour to the colour question.

#include <string>

#include "cli/Console.h"
#include "cli/Options.h"

inline constexpr int kExitWritten = 0;
inline constexpr int kExitCannotOpen = 1;
inline constexpr int kExitCannotSave = 2;
inline constexpr int kExitUsage = 64;

struct RotateJob {
  std::string input;
  std::string output;
};

// Turns and saves `job` as `options` say, telling `report` what happened; the exit status
// (kExitWritten, kExitCannotOpen or kExitCannotSave). The rotation threads are the calling
// thread's setting.
int RunRotateJob(const CliOptions& options, const RotateJob& job, JobReport& report);
