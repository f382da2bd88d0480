#include "formats/detail/RgbRows.h"

#include <cstddef>
#include <utility>

#include "formats/detail/WritableBitmap.h"

void SwapRedAndBlue32(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, in += 4, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
  }
}

void RgbRowFromTop(const Bitmap& bitmap, std::int32_t fromTop, bool alpha, std::uint8_t* out) {
  const std::int32_t memoryRow = MemoryRowFromTop(bitmap, fromTop);
  const std::uint8_t* in = bitmap.MemoryRow(memoryRow);
  const std::size_t width = static_cast<std::size_t>(bitmap.width);
  // The depths the road mostly carries are swapped while copied.
  if (alpha && bitmap.format == kBgra8) {
    SwapRedAndBlue32(in, out, width);
    return;
  }
  if (!alpha && bitmap.format == kBgr8) {
    for (std::size_t x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
    return;
  }
  const std::size_t step = alpha ? 4 : 3;
  if (alpha)
    ConvertRowTo32(bitmap, memoryRow, out);
  else
    ConvertRowTo24(bitmap, memoryRow, out);
  for (std::size_t x = 0; x < width; ++x) std::swap(out[step * x], out[step * x + 2]);
}
