#include "platform/SignalCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// One slot a save in progress; saves side by side take one each.
constexpr int kSlots = 64;

enum SlotState : int { kFree, kFilling, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

std::array<Slot, kSlots> slots;

std::atomic<const char*> deferNotice{nullptr};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

// True when the signal is the first deferred one, now recorded.
bool DeferStop(int signal) {
  const char* notice = deferNotice.load(std::memory_order_acquire);
  if (notice == nullptr || signal == SIGHUP) return false;
  int none = 0;
  if (!stopSignal.compare_exchange_strong(none, signal)) return false;
  const int saved = errno;
  const ssize_t ignored = ::write(STDERR_FILENO, notice, std::strlen(notice));
  (void)ignored;
  errno = saved;
  return true;
}

void RemoveTemporariesAndRaise(int signal) {
  if (DeferStop(signal)) return;
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kReady) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndRaise;
  // A deferred signal returns to the work it interrupted, which goes on as if nothing came.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One cleanup at a time: the others wait until the first has raised its signal.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void DeferFirstStopSignal(const char* notice) { deferNotice.store(notice, std::memory_order_release); }

int StopSignal() { return stopSignal.load(std::memory_order_acquire); }

int RegisterTemporary(const char* path) {
  if (std::strlen(path) >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) continue;
    std::strcpy(slots[i].path, path);
    slots[i].state.store(kReady, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots[static_cast<std::size_t>(slot)].state.store(kFree, std::memory_order_release);
}
