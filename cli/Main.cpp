// spindra-cli: the open -> turn -> save pipeline of the desktop program, without a window.
// It runs the same flows, with a script answering their questions: yes to the GIF question,
// and the chosen transparent colour to the colour question.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "session/Flows.h"
#include "session/ScriptedPrompts.h"
#include "cli/Options.h"
#include "platform/Diagnostics.h"
#include "platform/PathParts.h"
#include "platform/SignalCleanup.h"
#include "session/Render.h"
#include "imaging/Rotate.h"
#include "resources/Resources.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitCannotOpen = 1;
constexpr int kExitCannotSave = 2;
constexpr int kExitUsage = 64;

void Reason(const std::string& text) { std::fprintf(stderr, "spindra-cli: %s\n", text.c_str()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Why the input cannot be read, or empty when it looks like a readable file. Devices, pipes
// and folders are refused before any reader waits on them or reads without end.
std::string InputProblem(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Quoted(path) + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder, not a picture";
  if (!S_ISREG(info.st_mode)) return Quoted(path) + " is not a regular file";
  if (access(path.c_str(), R_OK) != 0) return Quoted(path) + ": " + std::strerror(errno);
  return {};
}

// Why the output cannot be written, or empty. Saving replaces the target through a temporary
// file in its folder, so the folder must exist and be writable, and the target, when it
// exists, must be a regular file: a device or a folder is never replaced.
std::string OutputProblem(const std::string& path) {
  if (!path.empty() && path.back() == '/') return Quoted(path) + " names a folder, not a file";
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder";
    if (!S_ISREG(info.st_mode)) return Quoted(path) + " is not a regular file";
  } else if (errno != ENOENT) {
    return Quoted(path) + ": " + std::strerror(errno);
  }
  const std::string folder = DirectoryOf(path);
  if (stat(folder.c_str(), &info) != 0) return "folder " + Quoted(folder) + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return Quoted(folder) + " is not a folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "folder " + Quoted(folder) + " is not writable";
  return {};
}

class Stopwatch {
 public:
  long long Milliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int Rotate(const CliOptions& options) {
  SetRotationThreadCount(options.threads);
  // The GIF question is answered yes; the colour question confirms the current transparent
  // colour, which holds the one the command line chose.
  ScriptedPrompts prompts(true, stderr);
  AppState state;

  if (const std::string problem = InputProblem(options.input); !problem.empty()) {
    prompts.ShowError(LoadResString(StringId::OpenFailed));
    Reason(problem);
    return kExitCannotOpen;
  }
  if (const std::string problem = OutputProblem(options.output); !problem.empty()) {
    prompts.ShowError(LoadResString(StringId::SaveFailed));
    Reason(problem);
    return kExitCannotSave;
  }

  Stopwatch read;
  if (!OpenImageFile(state, prompts, options.input)) {
    Reason(Quoted(options.input) + " cannot be read as " + FormatOf(FileTypeFromPath(options.input)).name +
           " (the format follows the extension)");
    return kExitCannotOpen;
  }
  if (options.verbose) {
    std::fprintf(stderr, "read: %lld ms (%dx%d %s)\n", read.Milliseconds(), state.sourceWidth, state.sourceHeight,
                 FormatOf(state.fileType).name);
  }

  state.angle = options.angle;
  state.sizeRule = options.crop ? SizeRule::Keep : SizeRule::Grow;
  if (options.background) state.backgroundColor = *options.background;
  if (options.gifTransparent) state.gifTransparentColor = *options.gifTransparent;

  Stopwatch render;
  // Nothing is shown, so the rendering the open made need not outlive the new one: freeing it
  // first keeps the peak memory at the source, the engine's buffer and one rendering.
  state.rotatedBitmap.reset();
  UpdateRotatedImage(state);
  if (!state.rotatedBitmap) {
    prompts.ShowError(LoadResString(StringId::SaveFailed));
    Reason("the turned picture cannot be made (too large for memory?)");
    return kExitCannotSave;
  }
  if (options.verbose) {
    std::fprintf(stderr, "render: %lld ms (%dx%d)\n", render.Milliseconds(), state.rotatedWidth, state.rotatedHeight);
  }
  // The source is no longer needed; the save may need room for a composite.
  state.sourceBitmap.reset();

  Stopwatch write;
  if (!SaveImageFile(state, prompts, options.output)) {
    const std::string why = TakeFailureReason();
    Reason(!why.empty() ? why
                        : Quoted(options.output) + " could not be written as " + FormatOf(FileTypeFromPath(options.output)).name);
    return kExitCannotSave;
  }
  if (options.verbose) {
    std::fprintf(stderr, "write: %lld ms (%s)\n", write.Milliseconds(), FormatOf(FileTypeFromPath(options.output)).name);
  }
  return kExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
  // The messages are part of the interface scripts rely on; they do not follow the locale.
  PinLanguage(Language::English);
  InstallSignalCleanup();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  const std::optional<CliOptions> options = ParseCliOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "spindra-cli: %s (see 'spindra-cli --help')\n", error.c_str());
    return kExitUsage;
  }
  switch (options->action) {
    case CliOptions::Action::Help:
      std::fputs(CliUsage(), stdout);
      return std::fflush(stdout) == 0 ? kExitWritten : kExitUsage;
    case CliOptions::Action::Version:
      std::printf("spindra-cli %s\n", SPINDRA_VERSION);
      return kExitWritten;
    case CliOptions::Action::Rotate:
      break;
  }
  return Rotate(*options);
}
