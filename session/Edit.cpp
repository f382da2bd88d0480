#include "session/Edit.h"

bool Edit::Apply(const EditParams& next) {
  const EditParams before = params_;
  // Stored as asked even when equal (-0.0 for 0.0), so that what is shown is what was asked.
  params_ = next;
  if (next == before) return false;
  if (listener_) listener_(before);
  return true;
}
