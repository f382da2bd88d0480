#include "platform/ComputeSlots.h"

#include <algorithm>

namespace {

thread_local ComputeSlots* heldSlots = nullptr;

}  // namespace

ComputeSlots::ComputeSlots(int count) : free_(std::clamp(count, 1, kMaxSlots)) {}

ComputeSlots::Held::Held(ComputeSlots& slots) : outer_(heldSlots) {
  slots.free_.acquire();
  heldSlots = &slots;
}

ComputeSlots::Held::~Held() {
  heldSlots->free_.release();
  heldSlots = outer_;
}

// The thread holds no slot while it waits: a wait inside the wait gives nothing up twice.
BlockingIo::BlockingIo() : slots_(heldSlots) {
  if (slots_ == nullptr) return;
  heldSlots = nullptr;
  slots_->free_.release();
}

BlockingIo::~BlockingIo() {
  if (slots_ == nullptr) return;
  slots_->free_.acquire();
  heldSlots = slots_;
}
