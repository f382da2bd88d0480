#pragma once
// A batch runs more workers than it has threads, so that a core never idles while a worker
// waits on the disk: at most `count` of them compute at once, each holding a slot, and a
// worker gives its slot up for as long as a write or an fsync keeps it waiting in the kernel
// (the page cache throttles writers; an fsync waits for the disk), so that another computes
// meanwhile.
//
//   ComputeSlots slots(threads);
//   ... on each worker:  const ComputeSlots::Held held(slots);  ... open, turn, save ...
//   ... around a call that may block on a file:  const BlockingIo io;  ::fsync(fd);

#include <semaphore>

class ComputeSlots {
 public:
  explicit ComputeSlots(int count);
  ComputeSlots(const ComputeSlots&) = delete;
  ComputeSlots& operator=(const ComputeSlots&) = delete;

  // A slot held by the calling thread while this lives (it waits for one first).
  class Held {
   public:
    explicit Held(ComputeSlots& slots);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    ComputeSlots* outer_;  // the thread's slots before this one
  };

 private:
  friend class BlockingIo;
  static constexpr int kMaxSlots = 1024;
  std::counting_semaphore<kMaxSlots> free_;
};

// Gives the calling thread's slot up, when it holds one, until this ends (then it waits for a
// slot again). Without a slot it does nothing.
class BlockingIo {
 public:
  BlockingIo();
  ~BlockingIo();
  BlockingIo(const BlockingIo&) = delete;
  BlockingIo& operator=(const BlockingIo&) = delete;

 private:
  ComputeSlots* slots_;
};
