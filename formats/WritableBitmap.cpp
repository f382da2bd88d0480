/*
 * Tells whether a bitmap's depth, size, stride and buffer agree with one another, so that all its
 * rows lie inside the pixels.
 */
#include "formats/WritableBitmap.h"

bool IsWritableBitmap(const Bitmap& bitmap) {
  switch (bitmap.bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.pixels.data() == nullptr) return false;
  const std::size_t minimum = RowStride(bitmap.width, bitmap.bitsPerPixel);
  if (minimum == 0 || bitmap.stride < minimum) return false;
  const std::size_t rows = static_cast<std::size_t>(bitmap.height);
  // Tested by division, since stride * rows could wrap and pass the last check.
  if (bitmap.stride > SIZE_MAX / rows) return false;
  return bitmap.pixels.size() >= bitmap.stride * rows;
}
