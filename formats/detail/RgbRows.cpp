#include "formats/detail/RgbRows.h"

#include <cstddef>
#include <utility>


void SwapRedAndBlue32(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, in += 4, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
  }
}

void RgbRow(const std::uint8_t* in, SampleFormat format, std::size_t width, bool alpha, std::uint8_t* out) {
  // The depths the road mostly carries are swapped while copied.
  if (alpha && format == kBgra8) {
    SwapRedAndBlue32(in, out, width);
    return;
  }
  if (!alpha && format == kBgr8) {
    for (std::size_t x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
    return;
  }
  const std::size_t step = alpha ? 4 : 3;
  if (alpha)
    ConvertPixelsTo32(in, format, width, out);
  else
    ConvertPixelsTo24(in, format, width, out);
  for (std::size_t x = 0; x < width; ++x) std::swap(out[step * x], out[step * x + 2]);
}
