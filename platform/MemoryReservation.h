#pragma once
// One process-wide memory budget for work running side by side (a batch turning several files
// at once). Each piece of work reserves its share before it opens a file; while the
// reservation lives, every picture-size check on that thread (PictureFits, CreateBitmap, the
// turned output) measures against the share instead of against the whole process, so that
// four jobs never each plan to use all of it.
//
//   const std::uint64_t share = MemoryShare(jobs);
//   MemoryReservation reservation(share);
//   if (!reservation.held()) { ... refuse: the budget is taken ... }
//   ... open, turn, save on this thread ...
//
// A thread without a reservation may use what the others have not reserved.

#include <cstdint>

class MemoryReservation {
 public:
  // Takes `bytes` of the budget for the calling thread. Not held when the budget, less what is
  // reserved already, is smaller; then nothing is taken and the thread's checks are unchanged.
  explicit MemoryReservation(std::uint64_t bytes);
  // Gives the bytes back. Must end on the thread that made it (reservations nest).
  ~MemoryReservation();
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  bool held() const { return held_; }
  std::uint64_t bytes() const { return held_ ? bytes_ : 0; }

 private:
  std::uint64_t bytes_;
  bool held_ = false;
  const MemoryReservation* outer_ = nullptr;  // the thread's reservation before this one
};

// The budget divided among `jobs` pieces of work (at least 1). The budget stays as it is now
// until the reservations taken after this are all given back, so that `jobs` of them fit.
std::uint64_t MemoryShare(int jobs);

// What the calling thread may use now: its reservation when it holds one; otherwise the
// memory bound (platform/MemoryBound.h) less everything reserved.
std::uint64_t MemoryAllowance();
