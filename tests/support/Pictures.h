#pragma once
// The pictures the readers hand back, taken apart the same way in every test.

#include <utility>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// A reader's bitmap, with the resolution it read in `*dpi` when asked.
inline BitmapPtr BitmapOf(LoadedPicture picture, float* dpi = nullptr) {
  if (dpi != nullptr) *dpi = picture.dpi;
  return std::move(picture.bitmap);
}
