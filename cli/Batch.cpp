#include "cli/Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// A job whose input is read, waiting to be turned and saved.
struct ReadJob {
  std::size_t index = 0;  // in operand order
  std::chrono::steady_clock::time_point start;
  bool skipped = false;  // up to date: nothing to do
  std::unique_ptr<JobReport> lines;
  std::unique_ptr<OpenedJob> opened;
};

// The jobs of a batch handed out one at a time to whichever worker is free, until they run
// out or a stop signal came. Each job's status is kept in operand order. One input at a time
// is read ahead on a thread of its own while the workers turn and write theirs, so that a
// worker finds its next picture decoded: at most one picture more than the workers is held.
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
      std::unique_ptr<ReadJob> job = Take();
      if (!job) return;
      const std::size_t i = job->index;
      statuses_[i] = Finish(*job);
      console_.ShowProgress(done_.fetch_add(1) + 1, jobs_.size(), jobs_[i].input);
    }
  }

  // Reads inputs ahead, one at a time, until the workers have taken the last; on one thread,
  // with its own share of the memory.
  void ReadAhead(std::uint64_t memoryShare) {
    SetThreadBudget(1);
    const MemoryReservation reservation(memoryShare);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !ahead_ || finished_; });
      if (finished_ || StopSignal() != 0 || next_ >= jobs_.size()) break;
      const std::size_t i = order_[next_++];
      reading_ = true;
      lock.unlock();
      std::unique_ptr<ReadJob> job = Read(i);
      lock.lock();
      reading_ = false;
      ahead_ = std::move(job);
      changed_.notify_all();
    }
    reading_ = false;
    finished_ = true;
    changed_.notify_all();
  }

  // Tells the reader ahead that no more inputs are wanted.
  void StopReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  int FirstFailure() const {
    for (int status : statuses_) {
      if (status != kExitWritten) return status;
    }
    return kExitWritten;
  }

  std::size_t done() const { return done_.load(); }

 private:
  // The input read ahead when there is one, else the next input read here; null once none
  // is left or a stop signal came.
  std::unique_ptr<ReadJob> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (StopSignal() != 0) return nullptr;
      if (ahead_) {
        std::unique_ptr<ReadJob> job = std::move(ahead_);
        changed_.notify_all();
        return job;
      }
      if (next_ < jobs_.size()) {
        const std::size_t i = order_[next_++];
        lock.unlock();
        return Read(i);
      }
      // The last input may be on its way from the reader.
      if (!reading_) return nullptr;
      changed_.wait(lock);
    }
  }

  std::unique_ptr<ReadJob> Read(std::size_t i) {
    auto job = std::make_unique<ReadJob>();
    job->index = i;
    job->start = std::chrono::steady_clock::now();
    job->skipped = options_.skipExisting && IsUpToDate(jobs_[i].input, jobs_[i].output);
    if (job->skipped) return job;
    job->lines = std::make_unique<JobReport>(console_, jobs_[i].input, true);
    job->opened = std::make_unique<OpenedJob>(options_, jobs_[i], *job->lines);
    return job;
  }

  int Finish(ReadJob& job) {
    const RotateJob& rotate = jobs_[job.index];
    ReportEntry entry{rotate.input, rotate.output, ReportEntry::Status::Skipped, {}, std::nullopt, 0};
    int status = kExitWritten;
    if (!job.skipped) {
      JobReport& lines = *job.lines;
      status = job.opened->Finish();
      job.opened.reset();  // the picture goes before the next is taken
      lines.Flush();
      entry.status = status == kExitWritten ? ReportEntry::Status::Written : ReportEntry::Status::Failed;
      for (const std::string& reason : lines.reasons()) entry.reason += (entry.reason.empty() ? "" : "; ") + reason;
      if (lines.turned()) entry.degrees = RadiansToDegrees(*lines.turned());
    }
    entry.seconds = SecondsSince(job.start);
    report_.Add(entry);
    return status;
  }

  const CliOptions& options_;
  const std::vector<RotateJob>& jobs_;
  Console& console_;
  BatchReport& report_;
  std::vector<std::size_t> order_;
  std::vector<int> statuses_;  // each written by the one worker that took its job
  std::mutex mutex_;  // guards what follows, up to done_
  std::condition_variable changed_;
  std::size_t next_ = 0;  // the next of `order_` to be read
  std::unique_ptr<ReadJob> ahead_;
  bool reading_ = false;   // the reader ahead is reading one
  bool finished_ = false;  // the reader ahead stopped
  std::atomic<std::size_t> done_{0};
};

// The shares of `SplitThreadBudget` and `spares` workers of one thread run at once, the
// calling thread taking the first share; no more of the workers compute at once than there
// are shares. Beside them runs the reader ahead when there is more than one input. The memory
// is shared equally among them all.
void RunWorkers(JobQueue& queue, std::vector<int> shares, std::size_t spares, std::size_t jobs) {
  if (shares.empty()) return;  // a shard past the list's end
  ComputeSlots slots(static_cast<int>(shares.size()));
  shares.insert(shares.end(), spares, 1);
  const bool readAhead = jobs > 1;
  const std::uint64_t memory = MemoryShare(static_cast<int>(shares.size()) + (readAhead ? 1 : 0));
  std::thread reader;
  if (readAhead) {
    try {
      reader = std::thread([&queue, memory] { queue.ReadAhead(memory); });
    } catch (const std::system_error&) {
      // Without a thread to read ahead, each worker reads its own inputs.
    }
  }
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
  queue.StopReading();
  if (reader.joinable()) reader.join();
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
  RunWorkers(queue, shares, SpareWorkers(threads, jobs.size()), jobs.size());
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
