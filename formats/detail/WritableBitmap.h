#pragma once
#include "platform/Bitmap.h"

// Memory row holding the picture's row `fromTop` (0 = top row), whatever the row order.
inline std::int32_t MemoryRowFromTop(const Bitmap& bitmap, std::int32_t fromTop) {
  return bitmap.topDown ? fromTop : bitmap.height - 1 - fromTop;
}
