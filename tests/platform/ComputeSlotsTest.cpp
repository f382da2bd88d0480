// A worker waiting on a file gives its slot to another, and takes one back before it computes
// again: no more threads than slots ever compute at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ComputeSlots.h"

namespace {

// One slot: the holder's wait on the disk lets a second worker in, and the holder computes
// again only once that worker has let go.
TEST(ComputeSlots, AWaitOnTheDiskLendsTheSlotUntilTheOtherLetsGo) {
  ComputeSlots slots(1);
  std::atomic<bool> waiting{false}, otherIn{false}, otherHolding{false};
  bool holdingWhenBack = true;
  std::thread holder([&] {
    const ComputeSlots::Held held(slots);
    {
      const BlockingIo io;
      waiting = true;
      while (!otherIn) std::this_thread::yield();
    }
    holdingWhenBack = otherHolding;
  });
  std::thread other([&] {
    while (!waiting) std::this_thread::yield();
    const ComputeSlots::Held held(slots);
    otherHolding = true;
    otherIn = true;
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // computing while the holder would come back
    otherHolding = false;
  });
  holder.join();
  other.join();
  EXPECT_FALSE(holdingWhenBack) << "the holder came back while the other still computed";
}

// Without a slot (the window's saves, a single picture) a wait on the disk changes nothing,
// and a wait inside a wait gives the slot up once: a second holder still finds none free.
TEST(ComputeSlots, AWaitWithoutASlotOrInsideAWaitGivesNothingUp) {
  { const BlockingIo io; }
  ComputeSlots slots(1);
  std::atomic<int> inside{0}, most{0};
  std::atomic<bool> waiting{false}, released{false};
  auto work = [&] {
    const ComputeSlots::Held held(slots);
    const int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    --inside;
  };
  std::thread holder([&] {
    const ComputeSlots::Held held(slots);
    {
      const BlockingIo io;
      {
        const BlockingIo nested;
        waiting = true;
        while (!released) std::this_thread::yield();
      }
    }
  });
  while (!waiting) std::this_thread::yield();
  std::thread first(work), second(work);
  first.join();
  second.join();
  released = true;
  holder.join();
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
