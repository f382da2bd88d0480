#pragma once
// How many threads the work asked for on a thread may use: the engine's bands, the codecs'
// bands and the screen's composing all take their count from here. Each thread has its own
// budget, so that pictures worked on side by side (a batch) each keep their share.

#include <atomic>
#include <string>

// Where the cores come from. Tests point the folders at trees of their own and give the
// affinity's count.
struct CpuSources {
  std::string proc = "/proc";             // self/cgroup
  std::string cgroup = "/sys/fs/cgroup";  // v2 at the top (or in unified/), v1 under cpu,cpuacct/
  int affinityCores = 0;                  // 0: the cores sched_getaffinity lets this process run on
};

// The threads this process may keep busy: the cores it may run on, bounded by the smallest CPU
// quota (cpu.max, or cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us; quota over period
// rounded up) of its cgroup and every ancestor; at least 1.
// Read afresh on every call.
int CpuBudget(const CpuSources& sources = {});

// CpuBudget() as read once, at the first call: what a budget of 0 means.
int MachineThreadBudget();

// Sets the calling thread's budget; 0 (the default) means MachineThreadBudget().
void SetThreadBudget(int count);
// The calling thread's budget, the calling thread included: at least 1.
int ThreadBudget();

// Work the user waits for (composing the screen) holds one of these while it runs; work made
// in the background waits between its bands while any is held, so that the threads go to the
// screen first.
class ForegroundWork {
 public:
  ForegroundWork() { count_.fetch_add(1, std::memory_order_acq_rel); }
  ~ForegroundWork() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  ForegroundWork(const ForegroundWork&) = delete;
  ForegroundWork& operator=(const ForegroundWork&) = delete;
  static bool Busy() { return count_.load(std::memory_order_acquire) > 0; }

 private:
  static inline std::atomic<int> count_{0};
};
