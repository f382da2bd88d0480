// spindra-cli: the open -> turn -> save pipeline of the desktop program, without a window,
// for one picture or for a batch of them.

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/AnalysisThreads.h"
#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/Options.h"
#include "cli/RotateJob.h"
#include "platform/ThreadBudget.h"
#include "platform/SignalCleanup.h"
#include "resources/Resources.h"

int main(int argc, char** argv) {
  // The messages are part of the interface scripts rely on; they do not follow the locale.
  PinLanguage(Language::English);
  InstallSignalCleanup();
  Console console(stderr);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  const std::optional<CliOptions> options = ParseCliOptions(args, &error);
  if (!options) {
    console.WriteLines({"spindra-cli: " + error + " (see 'spindra-cli --help')"});
    return kExitUsage;
  }
  // The budget of the whole run; a batch shares it among its workers.
  const int threads = options->threads > 0 ? options->threads : MachineThreadBudget();
  SetThreadBudget(threads);
  if (options->action != CliOptions::Action::Rotate || !options->outputDir) SetAnalysisThreadCount(threads);
  switch (options->action) {
    case CliOptions::Action::Help:
      std::fputs(CliUsage().c_str(), stdout);
      return std::fflush(stdout) == 0 ? kExitWritten : kExitUsage;
    case CliOptions::Action::Version:
      std::printf("spindra-cli %s\n", SPINDRA_VERSION);
      return kExitWritten;
    case CliOptions::Action::Level: {
      JobReport report(console, options->inputs.front(), false);
      return RunLevelJob(*options, options->inputs.front(), report);
    }
    case CliOptions::Action::Rotate:
      break;
  }
  if (options->outputDir) return RunBatch(*options, console);
  JobReport report(console, options->inputs.front(), false);
  return RunRotateJob(*options, {options->inputs.front(), options->output}, report);
}
