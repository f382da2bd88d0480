#include "platform/MemoryReservation.h"

#include <mutex>

#include "platform/MemoryBound.h"

namespace {

// While anything is reserved, the budget is the bound as it was when the first reservation was
// taken: the memory the jobs then allocate shows up in the bound's own figures (VmSize, the
// free memory) and must not be counted against them a second time.
struct Budget {
  std::mutex mutex;
  std::uint64_t total = 0;
  std::uint64_t reserved = 0;
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

thread_local const MemoryReservation* innermost = nullptr;

std::uint64_t TotalLocked(Budget& budget) {
  if (budget.reserved == 0) budget.total = MemoryBound();
  return budget.total;
}

}  // namespace

MemoryReservation::MemoryReservation(std::uint64_t bytes) : bytes_(bytes) {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  const std::uint64_t total = TotalLocked(budget);
  if (budget.reserved > total || bytes > total - budget.reserved) return;
  budget.reserved += bytes;
  held_ = true;
  outer_ = innermost;
  innermost = this;
}

MemoryReservation::~MemoryReservation() {
  if (!held_) return;
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  budget.reserved -= bytes_;
  if (innermost == this) innermost = outer_;
}

std::uint64_t MemoryShare(int jobs) {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  const std::uint64_t total = TotalLocked(budget);
  return total / static_cast<std::uint64_t>(jobs < 1 ? 1 : jobs);
}

std::uint64_t MemoryAllowance() {
  if (innermost != nullptr) return innermost->bytes();
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  const std::uint64_t total = TotalLocked(budget);
  return total > budget.reserved ? total - budget.reserved : 0;
}
