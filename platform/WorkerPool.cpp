#include "platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A generous ceiling: more threads than this only add contention on the memory bus.
constexpr int kMaxThreads = 256;

struct Job {
  const std::function<void(int)>* task = nullptr;
  int count = 0;
  std::atomic<int> next{0};
};

void Drain(Job& job) {
  for (;;) {
    const int i = job.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= job.count) return;
    (*job.task)(i);
  }
}

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void Run(int threads, int count, const std::function<void(int)>& task) {
    std::lock_guard<std::mutex> turn(runMutex_);
    const int helpers = StartWorkers(std::min(threads, count) - 1);
    Job job;
    job.task = &task;
    job.count = count;
    if (helpers > 0) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        openSlots_ = helpers;
        running_ = helpers;
        ++generation_;
      }
      wake_.notify_all();
    }
    Drain(job);
    if (helpers > 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Helpers that have not woken yet (on a busy machine, or for a job this short) are not
      // waited for: their slots are taken back, and when they wake they find none.
      running_ -= openSlots_;
      openSlots_ = 0;
      done_.wait(lock, [this] { return running_ == 0; });
      job_ = nullptr;
    }
  }

 private:
  // Makes sure `wanted` workers exist; returns how many do (fewer when the system refuses
  // more threads, in which case the caller simply does more of the work itself).
  int StartWorkers(int wanted) {
    wanted = std::clamp(wanted, 0, kMaxThreads - 1);
    while (static_cast<int>(workers_.size()) < wanted) {
      try {
        workers_.emplace_back([this] { WorkerMain(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return std::min(wanted, static_cast<int>(workers_.size()));
  }

  void WorkerMain() {
    std::uint64_t seen = 0;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (openSlots_ == 0) continue;
        --openSlots_;
        job = job_;
      }
      Drain(*job);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) done_.notify_one();
      }
    }
  }

  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;     // guards everything below
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
  Job* job_ = nullptr;
  int openSlots_ = 0;
  int running_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

// One pool per calling thread: its helpers end with it.
Pool& ThePool() {
  thread_local Pool pool;
  return pool;
}

}  // namespace

void RunParallel(int threads, int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (threads <= 1 || count == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  ThePool().Run(threads, count, task);
}
