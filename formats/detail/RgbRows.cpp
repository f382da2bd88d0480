#include "formats/detail/RgbRows.h"

#include <cstddef>
#include <cstring>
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

FileRowLayout FileLayoutOf(const Bitmap& bitmap, bool grey, bool alpha, bool bigEndian) {
  FileRowLayout layout;
  layout.samples = (grey ? 1 : 3) + (alpha ? 1 : 0);
  layout.sampleBytes = IsSixteenBit(bitmap.format) ? 2 : 1;
  layout.bigEndian = bigEndian;
  return layout;
}

void FileRowFromTop(const Bitmap& bitmap, std::int32_t fromTop, const FileRowLayout& layout, std::uint8_t* out) {
  if (layout.sampleBytes == 1 && layout.samples >= 3 && !IsSixteenBit(bitmap.format)) {
    RgbRowFromTop(bitmap, fromTop, layout.samples == 4, out);
    return;
  }
  // The channels of the bitmap (B 0, G 1, R 2, A 3) each sample of the layout takes.
  static constexpr int kOrder[5][4] = {{}, {1}, {1, 3}, {2, 1, 0}, {2, 1, 0, 3}};
  const int* order = kOrder[layout.samples];
  const std::uint8_t* in = bitmap.MemoryRow(MemoryRowFromTop(bitmap, fromTop));
  const std::size_t channels = bitmap.format.channels;
  const bool deep = IsSixteenBit(bitmap.format);
  const std::size_t width = static_cast<std::size_t>(bitmap.width);
  for (std::size_t x = 0; x < width; ++x) {
    for (int k = 0; k < layout.samples; ++k) {
      const std::size_t c = static_cast<std::size_t>(order[k]);
      std::uint16_t v = 65535;
      if (c < channels && deep)
        std::memcpy(&v, in + 2 * (channels * x + c), 2);
      else if (c < channels)
        v = WidenSample(in[channels * x + c]);
      if (layout.sampleBytes == 1) {
        *out++ = NarrowSample(v);
      } else if (layout.bigEndian) {
        *out++ = static_cast<std::uint8_t>(v >> 8);
        *out++ = static_cast<std::uint8_t>(v & 0xFF);
      } else {
        std::memcpy(out, &v, 2);
        out += 2;
      }
    }
  }
}
