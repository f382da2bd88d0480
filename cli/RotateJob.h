#pragma once
// One picture through the pipeline of the desktop program: open, turn, save. It runs the
// same flows, with a script answering their questions: yes to the GIF question, and the
// chosen transparent colour to the colour question.

#include <memory>
#include <string>

#include "cli/Console.h"
#include "cli/Options.h"

inline constexpr int kExitWritten = 0;
inline constexpr int kExitCannotOpen = 1;
inline constexpr int kExitCannotSave = 2;
inline constexpr int kExitNoLevel = 3;
inline constexpr int kExitUsage = 64;

struct RotateJob {
  std::string input;
  std::string output;
};

// Turns and saves `job` as `options` say, telling `report` what happened; the exit status
// (kExitWritten, kExitCannotOpen or kExitCannotSave). The rotation threads are the calling
// thread's setting.
int RunRotateJob(const CliOptions& options, const RotateJob& job, JobReport& report);

// The same in two steps, which may run on two threads one after the other: the input checked
// and read, then turned and saved. `options`, `job` and `report` outlive it.
class OpenedJob {
 public:
  OpenedJob(const CliOptions& options, const RotateJob& job, JobReport& report);
  ~OpenedJob();
  OpenedJob(const OpenedJob&) = delete;
  OpenedJob& operator=(const OpenedJob&) = delete;
  // Turns and saves the picture read; the exit status (that of the opening when it failed).
  int Finish();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// `spindra-cli level`: prints the levelling angle of `input` as `rotate --degrees` takes it
// and gives kExitWritten, or prints "none" and gives kExitNoLevel; kExitCannotOpen when the
// input cannot be opened.
int RunLevelJob(const CliOptions& options, const std::string& input, JobReport& report);
