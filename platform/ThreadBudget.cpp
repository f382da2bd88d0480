#include "platform/ThreadBudget.h"

#include <algorithm>
#include <thread>

namespace {

// A generous ceiling: more threads than this only add contention on the memory bus.
constexpr int kMaxThreads = 256;

thread_local int budgetSetting = 0;

int CoreCount() {
  // Asking the system reads a file each time, which a small rendering would feel.
  static const int kCores = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
  }();
  return kCores;
}

}  // namespace

void SetThreadBudget(int count) { budgetSetting = std::clamp(count, 0, kMaxThreads); }

int ThreadBudget() { return budgetSetting > 0 ? budgetSetting : CoreCount(); }
