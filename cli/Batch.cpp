#include "cli/Batch.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <system_error>
#include <thread>

#include "cli/FileChecks.h"
#include "cli/OutputNames.h"
#include "cli/RotateJob.h"
#include "platform/ThreadBudget.h"
#include "platform/MemoryReservation.h"
#include "resources/Resources.h"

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

// The jobs of a batch handed out one at a time to whichever worker is free. Each job's
// status is kept in operand order.
class JobQueue {
 public:
  JobQueue(const CliOptions& options, const std::vector<RotateJob>& jobs, Console& console)
      : options_(options), jobs_(jobs), console_(console), order_(LargestFirst(jobs)),
        statuses_(jobs.size(), kExitWritten) {}

  // Works on jobs until none is left, with `rotationThreads` for each rendering and
  // `memoryShare` bytes of the process's memory for each picture.
  void Work(int rotationThreads, std::uint64_t memoryShare) {
    SetThreadBudget(rotationThreads);
    // Before any file is opened, so that the size checks on this thread see the share.
    const MemoryReservation reservation(memoryShare);
    for (;;) {
      const std::size_t next = next_.fetch_add(1);
      if (next >= jobs_.size()) return;
      const std::size_t i = order_[next];
      JobReport report(console_, jobs_[i].input, true);
      statuses_[i] = RunRotateJob(options_, jobs_[i], report);
      report.Flush();
      console_.ShowProgress(done_.fetch_add(1) + 1, jobs_.size(), jobs_[i].input);
    }
  }

  int FirstFailure() const {
    for (int status : statuses_) {
      if (status != kExitWritten) return status;
    }
    return kExitWritten;
  }

 private:
  const CliOptions& options_;
  const std::vector<RotateJob>& jobs_;
  Console& console_;
  std::vector<std::size_t> order_;
  std::vector<int> statuses_;  // each written by the one worker that took its job
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
};

// The shares of `SplitThreadBudget` run at once, the calling thread taking the first; the
// memory is shared equally among them.
void RunWorkers(JobQueue& queue, const std::vector<int>& shares) {
  const std::uint64_t memory = MemoryShare(static_cast<int>(shares.size()));
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < shares.size(); ++k) {
    try {
      workers.emplace_back([&queue, share = shares[k], memory] { queue.Work(share, memory); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: those there do all the work
    }
  }
  queue.Work(shares.front(), memory);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

std::vector<int> SplitThreadBudget(int threads, std::size_t jobs) {
  if (threads < 1) threads = 1;
  const std::size_t workers = jobs < static_cast<std::size_t>(threads) ? jobs : static_cast<std::size_t>(threads);
  if (workers == 0) return {};
  std::vector<int> shares(workers, threads / static_cast<int>(workers));
  for (int k = 0; k < threads % static_cast<int>(workers); ++k) ++shares[static_cast<std::size_t>(k)];
  return shares;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

int RunBatch(const CliOptions& options, Console& console) {
  std::vector<RotateJob> jobs;
  std::vector<std::string> outputs;
  for (const std::string& input : options.inputs) {
    jobs.push_back({input, BatchOutputPath(*options.outputDir, input, options.format)});
    outputs.push_back(jobs.back().output);
  }
  if (const std::string problem = SameFileProblem(options.inputs, outputs); !problem.empty()) {
    console.WriteLines({"spindra-cli: " + problem});
    return kExitUsage;
  }
  if (const std::string problem = OutputFolderProblem(*options.outputDir); !problem.empty()) {
    console.WriteLines({LoadResString(StringId::SaveFailed), "spindra-cli: " + problem});
    return kExitCannotSave;
  }

  JobQueue queue(options, jobs, console);
  RunWorkers(queue, SplitThreadBudget(options.threads > 0 ? options.threads : AvailableCores(), jobs.size()));
  console.EndProgress();
  return queue.FirstFailure();
}
