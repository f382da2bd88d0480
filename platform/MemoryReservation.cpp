#include "platform/MemoryReservation.h"

#include <mutex>

#include "platform/MemoryBound.h"

namespace {

// While anything is reserved, the budget is the bound as it was when the first reservation was
// taken (or the share computed): the memory the jobs then allocate shows up in the bound's own
// figures (VmSize, the free memory) and must not be counted against them a second time.
struct Budget {
  std::mutex mutex;
  std::uint64_t total = 0;
  std::uint64_t reserved = 0;
  bool fixed = false;  // total holds until the reservations are all given back
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

thread_local const MemoryReservation* innermost = nullptr;

// The bound is read before the lock is taken: it reads files, and a fork while another thread
// held the lock would leave the child's copy locked for good.
std::uint64_t TotalLocked(Budget& budget, std::uint64_t freshBound) {
  if (!budget.fixed) budget.total = freshBound;
  return budget.total;
}

}  // namespace

MemoryReservation::MemoryReservation(std::uint64_t bytes) : bytes_(bytes) {
  const std::uint64_t fresh = MemoryBound();
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  const std::uint64_t total = TotalLocked(budget, fresh);
  if (budget.reserved > total || bytes > total - budget.reserved) return;
  budget.reserved += bytes;
  budget.fixed = true;
  held_ = true;
  outer_ = innermost;
  innermost = this;
}

MemoryReservation::~MemoryReservation() {
  if (!held_) return;
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  budget.reserved -= bytes_;
  if (budget.reserved == 0) budget.fixed = false;
  if (innermost == this) innermost = outer_;
}

std::uint64_t MemoryShare(int jobs) {
  const std::uint64_t fresh = MemoryBound();
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  // Fixed from here, so that `jobs` reservations of the share all fit.
  const std::uint64_t total = TotalLocked(budget, fresh);
  budget.fixed = true;
  return total / static_cast<std::uint64_t>(jobs < 1 ? 1 : jobs);
}

std::uint64_t MemoryAllowance() {
  if (innermost != nullptr) return innermost->bytes();
  const std::uint64_t fresh = MemoryBound();
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  const std::uint64_t total = TotalLocked(budget, fresh);
  return total > budget.reserved ? total - budget.reserved : 0;
}
