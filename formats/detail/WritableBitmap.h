#pragma once
#include "platform/Bitmap.h"

// What the writers ask of a bitmap before they touch any file (the part of GetObjectA's
// answer they rely on): a size, a depth the row conversions know, and pixel memory that
// really holds every row the header declares.
inline bool IsWritableBitmap(const Bitmap& bitmap) {
  return HasAllRows(bitmap);
}

// Memory row holding the picture's row `fromTop` (0 = top row), whatever the row order.
inline std::int32_t MemoryRowFromTop(const Bitmap& bitmap, std::int32_t fromTop) {
  return bitmap.topDown ? fromTop : bitmap.height - 1 - fromTop;
}
