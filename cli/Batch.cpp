#include "cli/Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <optional>
#include <cstdint>
#include <utility>
#include <system_error>
#include <thread>

#include "analysis/AnalysisThreads.h"
#include "cli/BatchList.h"
#include "cli/BatchReport.h"
#include "cli/FileChecks.h"
#include "cli/OutputNames.h"
#include "cli/RotateJob.h"
#include "platform/ComputeSlots.h"
#include "platform/ThreadBudget.h"
#include "platform/MemoryReservation.h"
#include "platform/SignalCleanup.h"
#include "resources/Resources.h"
#include "session/AngleText.h"

namespace {

// The inputs' indices, largest file first: the big pictures start early and the small ones
// fill the gaps at the end, so that no worker is left with a big one while the others idle.
std::vector<std::size_t> LargestFirst(const std::vector<RotateJob>& jobs) {
  std::vector<std::pair<std::uintmax_t, std::size_t>> sized;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    struct stat info {};
    sized.emplace_back(stat(jobs[i].input.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0, i);
  }
  std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> order;
  for (const auto& [size, i] : sized) order.push_back(i);
  return order;
}

// True when `output` exists and is not older than `input`: a run before this one made it.
bool IsUpToDate(const std::string& input, const std::string& output) {
  struct stat in {}, out {};
  if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
  if (out.st_mtim.tv_sec != in.st_mtim.tv_sec) return out.st_mtim.tv_sec > in.st_mtim.tv_sec;
  return out.st_mtim.tv_nsec >= in.st_mtim.tv_nsec;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The jobs of a batch handed out one at a time to whichever worker is free, until they run
// out or a stop signal came. Each job's status is kept in operand order. A worker reads its
// input holding a compute slot like any other work: the spare workers, which take the slots
// of those waiting on the disk, are what reads the next inputs while the last are written.
class JobQueue {
 public:
  JobQueue(const CliOptions& options, const std::vector<RotateJob>& jobs, Console& console, BatchReport& report)
      : options_(options), jobs_(jobs), console_(console), report_(report), order_(LargestFirst(jobs)),
        statuses_(jobs.size(), kExitWritten) {}

  // Works on jobs until none is left, with `rotationThreads` for each rendering and
  // `memoryShare` bytes of the process's memory for each picture.
  void Work(int rotationThreads, std::uint64_t memoryShare, ComputeSlots& slots) {
    SetThreadBudget(rotationThreads);
    // Before any file is opened, so that the size checks on this thread see the share.
    const MemoryReservation reservation(memoryShare);
    const ComputeSlots::Held held(slots);
    for (;;) {
      const std::optional<std::size_t> i = Take();
      if (!i) return;
      statuses_[*i] = Run(*i);
      console_.ShowProgress(done_.fetch_add(1) + 1, jobs_.size(), jobs_[*i].input);
    }
  }

  int FirstFailure() const {
    for (int status : statuses_) {
      if (status != kExitWritten) return status;
    }
    return kExitWritten;
  }

  std::size_t done() const { return done_.load(); }

 private:
  // The next input's index; none once none is left or a stop signal came.
  std::optional<std::size_t> Take() {
    if (StopSignal() != 0) return std::nullopt;
    const std::size_t next = next_.fetch_add(1);
    if (next >= jobs_.size()) return std::nullopt;
    return order_[next];
  }

  int Run(std::size_t i) {
    const RotateJob& job = jobs_[i];
    const auto start = std::chrono::steady_clock::now();
    ReportEntry entry{job.input, job.output, ReportEntry::Status::Skipped, {}, std::nullopt, 0};
    int status = kExitWritten;
    if (!options_.skipExisting || !IsUpToDate(job.input, job.output)) {
      JobReport lines(console_, job.input, true);
      status = RunRotateJob(options_, job, lines);
      lines.Flush();
      entry.status = status == kExitWritten ? ReportEntry::Status::Written : ReportEntry::Status::Failed;
      for (const std::string& reason : lines.reasons()) entry.reason += (entry.reason.empty() ? "" : "; ") + reason;
      if (lines.turned()) entry.degrees = RadiansToDegrees(*lines.turned());
    }
    entry.seconds = SecondsSince(start);
    report_.Add(entry);
    return status;
  }

  const CliOptions& options_;
  const std::vector<RotateJob>& jobs_;
  Console& console_;
  BatchReport& report_;
  std::vector<std::size_t> order_;
  std::vector<int> statuses_;  // each written by the one worker that took its job
  std::atomic<std::size_t> next_{0};  // the next of `order_` to be taken
  std::atomic<std::size_t> done_{0};
};

// The shares of `SplitThreadBudget` and `spares` workers of one thread run at once, the
// calling thread taking the first share; no more of the workers compute at once than there
// are shares. The memory is shared equally among them all.
void RunWorkers(JobQueue& queue, std::vector<int> shares, std::size_t spares) {
  if (shares.empty()) return;  // a shard past the list's end
  ComputeSlots slots(static_cast<int>(shares.size()));
  shares.insert(shares.end(), spares, 1);
  const std::uint64_t memory = MemoryShare(static_cast<int>(shares.size()));
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < shares.size(); ++k) {
    try {
      workers.emplace_back([&queue, &slots, share = shares[k], memory] { queue.Work(share, memory, slots); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: those there do all the work
    }
  }
  queue.Work(shares.front(), memory, slots);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

std::size_t SpareWorkers(int threads, std::size_t jobs) {
  if (threads < 1) threads = 1;
  const auto workers = static_cast<std::size_t>(threads);
  if (jobs <= workers) return 0;
  return std::min((workers + 3) / 4, jobs - workers);
}

std::vector<int> SplitThreadBudget(int threads, std::size_t jobs) {
  if (threads < 1) threads = 1;
  const std::size_t workers = jobs < static_cast<std::size_t>(threads) ? jobs : static_cast<std::size_t>(threads);
  if (workers == 0) return {};
  std::vector<int> shares(workers, threads / static_cast<int>(workers));
  for (int k = 0; k < threads % static_cast<int>(workers); ++k) ++shares[static_cast<std::size_t>(k)];
  return shares;
}

int RunBatch(const CliOptions& given, Console& console) {
  CliOptions options = given;
  if (options.fromList) {
    std::string problem;
    const std::optional<std::string> list = ReadInputList(*options.fromList, &problem);
    if (!list) {
      console.WriteLines({"spindra-cli: " + problem});
      return kExitCannotOpen;
    }
    std::optional<std::vector<std::string>> listed =
        SplitInputList(*list, options.nullSeparated ? '\0' : '\n', &problem);
    if (!listed) {
      console.WriteLines({"spindra-cli: " + problem + " (see 'spindra-cli --help')"});
      return kExitUsage;
    }
    options.inputs.insert(options.inputs.end(), std::make_move_iterator(listed->begin()),
                          std::make_move_iterator(listed->end()));
  }
  if (const std::optional<std::string> problem = QualityProblem(options)) {
    console.WriteLines({"spindra-cli: " + *problem + " (see 'spindra-cli --help')"});
    return kExitUsage;
  }
  // Every input is checked against every other, not only this shard's: two runs must not
  // write the same output either.
  std::vector<std::string> outputs;
  for (const std::string& input : options.inputs) outputs.push_back(BatchOutputPath(*options.outputDir, input, options.format));
  if (const std::string problem = SameFileProblem(options.inputs, outputs); !problem.empty()) {
    console.WriteLines({"spindra-cli: " + problem});
    return kExitUsage;
  }
  if (const std::string problem = OutputFolderProblem(*options.outputDir); !problem.empty()) {
    console.WriteLines({LoadResString(StringId::SaveFailed), "spindra-cli: " + problem});
    return kExitCannotSave;
  }
  BatchReport report;
  if (options.report) {
    // A report read through a pipe whose reader went away is a report that could not be
    // written, not a reason to end the batch in the middle of a save.
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::string problem = report.Open(*options.report); !problem.empty()) {
      console.WriteLines({LoadResString(StringId::SaveFailed), "spindra-cli: " + problem});
      return kExitCannotSave;
    }
  }
  std::vector<RotateJob> jobs;
  for (const std::size_t i : ShardPositions(options.inputs.size(), options.shard)) {
    jobs.push_back({std::move(options.inputs[i]), std::move(outputs[i])});
  }

  DeferFirstStopSignal("spindra-cli: stopping once the inputs under way are done (signal again to stop at once)\n");
  JobQueue queue(options, jobs, console, report);
  const int threads = options.threads > 0 ? options.threads : MachineThreadBudget();
  const std::vector<int> shares = SplitThreadBudget(threads, jobs.size());
  // OpenCV's one count serves every worker at once: each worker's share, never set again.
  SetAnalysisThreadCount(shares.empty() ? 1 : shares.front());
  RunWorkers(queue, shares, SpareWorkers(threads, jobs.size()));
  console.EndProgress();
  int status = queue.FirstFailure();
  if (const std::string problem = report.Problem(); !problem.empty()) {
    console.WriteLines({"spindra-cli: " + problem});
    if (status == kExitWritten) status = kExitCannotSave;
  }
  if (const int signal = StopSignal(); signal != 0) {
    console.WriteLines({"spindra-cli: interrupted after " + std::to_string(queue.done()) + " of " +
                        std::to_string(jobs.size()) + " inputs"});
    return 128 + signal;
  }
  return status;
}
