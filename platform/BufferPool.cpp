#include "platform/BufferPool.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/MemoryReservation.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Kept {
  void* block;
  std::size_t capacity;
  Clock::time_point since;
};

// One per process, never destroyed: a block may come back from any thread at any time, exit
// included. A thread of its own gives idle blocks back.
struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Kept> kept;  // oldest first
  std::size_t keptBytes = 0;
  int idleMilliseconds = kPoolIdleMilliseconds;
  bool reaperRunning = false;
};

Pool& ThePool() {
  static Pool* pool = [] {
    auto* p = new Pool;
    // A fork in the middle of a reap would leave the child's copy of the mutex locked, and the
    // child has no reaper thread: it starts one itself when it keeps something.
    pthread_atfork([] { ThePool().mutex.lock(); }, [] { ThePool().mutex.unlock(); },
                   [] {
                     Pool& child = ThePool();
                     child.mutex.unlock();
                     child.reaperRunning = false;
                   });
    return p;
  }();
  return *pool;
}

std::size_t PageRounded(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
  return (bytes + page - 1) / page * page;
}

void Unmap(const std::vector<Kept>& blocks) {
  for (const Kept& k : blocks) munmap(k.block, k.capacity);
}

// Takes the blocks kept for at least the idle time out of the pool (unmapped by the caller,
// outside the lock).
std::vector<Kept> TakeIdleLocked(Pool& pool, Clock::time_point now) {
  std::vector<Kept> idle;
  const auto limit = std::chrono::milliseconds(pool.idleMilliseconds);
  while (!pool.kept.empty() && now - pool.kept.front().since >= limit) {
    idle.push_back(pool.kept.front());
    pool.keptBytes -= pool.kept.front().capacity;
    pool.kept.erase(pool.kept.begin());
  }
  return idle;
}

void Reap() {
  Pool& pool = ThePool();
  std::unique_lock lock(pool.mutex);
  while (true) {
    if (pool.kept.empty()) {
      pool.wake.wait(lock);
      continue;
    }
    const auto due = pool.kept.front().since + std::chrono::milliseconds(pool.idleMilliseconds);
    pool.wake.wait_until(lock, due);
    std::vector<Kept> idle = TakeIdleLocked(pool, Clock::now());
    lock.unlock();
    Unmap(idle);
    lock.lock();
  }
}

}  // namespace

void* TakePooledBlock(std::size_t bytes, std::size_t* capacity) {
  const std::size_t wanted = PageRounded(bytes == 0 ? 1 : bytes);
  Pool& pool = ThePool();
  {
    std::lock_guard lock(pool.mutex);
    // The smallest kept block that holds the request without wasting more than a fifth.
    auto best = pool.kept.end();
    for (auto it = pool.kept.begin(); it != pool.kept.end(); ++it) {
      if (it->capacity < wanted || it->capacity - wanted > it->capacity / 5) continue;
      if (best == pool.kept.end() || it->capacity < best->capacity) best = it;
    }
    if (best != pool.kept.end()) {
      void* block = best->block;
      *capacity = best->capacity;
      pool.keptBytes -= best->capacity;
      pool.kept.erase(best);
      return block;
    }
  }
  void* block = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  madvise(block, wanted, MADV_HUGEPAGE);  // advice only: without it the pages are small
  *capacity = wanted;
  return block;
}

void GivePooledBlock(void* block, std::size_t capacity) {
  if (block == nullptr) return;
  // Read outside the lock: it may read files and take the budget's own lock.
  const std::uint64_t keepAtMost = MemoryAllowance() / 2;
  Pool& pool = ThePool();
  std::vector<Kept> dropped;
  {
    std::lock_guard lock(pool.mutex);
    if (capacity > keepAtMost) {
      dropped.push_back({block, capacity, Clock::now()});
    } else {
      pool.kept.push_back({block, capacity, Clock::now()});
      pool.keptBytes += capacity;
      while (pool.keptBytes > keepAtMost) {  // the oldest go first
        dropped.push_back(pool.kept.front());
        pool.keptBytes -= pool.kept.front().capacity;
        pool.kept.erase(pool.kept.begin());
      }
      if (!pool.reaperRunning) {
        pool.reaperRunning = true;
        try {
          std::thread(Reap).detach();
        } catch (const std::system_error&) {
          pool.reaperRunning = false;  // kept until ReleasePooledMemory or evicted by newer ones
        }
      }
      pool.wake.notify_all();
    }
  }
  Unmap(dropped);
}

void ReleasePooledMemory() {
  Pool& pool = ThePool();
  std::vector<Kept> all;
  {
    std::lock_guard lock(pool.mutex);
    all.swap(pool.kept);
    pool.keptBytes = 0;
  }
  Unmap(all);
}

std::size_t PooledBytes() {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  return pool.keptBytes;
}

void SetPoolIdleMillisecondsForTesting(int milliseconds) {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  pool.idleMilliseconds = milliseconds > 0 ? milliseconds : kPoolIdleMilliseconds;
  pool.wake.notify_all();
}
