#pragma once
// The common TIFF of 8-bit RGB or RGBA strips, uncompressed, LZW, Deflate or PackBits, with or
// without the horizontal predictor, read on several threads, each with a handle of its own on the file. The pixels are exactly those
// of libtiff's RGBA interface told to leave the samples alone, with associated alpha divided out
// of the colours (the bitmap holds straight colours); any other
// layout, and any strip that fails to decode, is left to that interface.

#include <cstdint>
#include <functional>

#include <tiffio.h>

#include "formats/detail/PassedBytes.h"
#include "formats/detail/TiffHandles.h"
#include "platform/Bitmap.h"

struct TiffStripLayout {
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  int samples = 0;            // 3 or 4
  bool unpremultiply = false;  // the alpha is associated: the colours are divided by it
};

// True when the current image of `tif` is one the strip reader takes.
bool TakeStripLayout(TIFF* tif, TiffStripLayout* layout);

// Decodes every strip into `bitmap` (bottom-up, 24 bits for 3 samples and 32 for 4, of the
// layout's size), opening one handle a thread with `open`. False when a handle cannot be
// opened, shows another layout, or a strip fails. The strips of each band decoded are given
// to `passed` (when there is one), as the file's bytes the handles read.
bool ReadTiffStrips(const std::function<TiffHandle()>& open, const TiffStripLayout& layout, int threads,
                    Bitmap* bitmap, PassedBytes* passed = nullptr);
