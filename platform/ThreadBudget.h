#pragma once
// How many threads the work asked for on a thread may use: the engine's bands, the codecs'
// bands and the screen's composing all take their count from here. Each thread has its own
// budget, so that pictures worked on side by side (a batch) each keep their share.

#include <atomic>

// Sets the calling thread's budget; 0 (the default) means one per core.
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
