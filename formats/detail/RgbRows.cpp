/*
 * Turns picture rows, stored blue first, into the sample order of a file. RgbRow handles 8-bit
 * colour, swapping directly where it can and otherwise converting first. FileRow hands it the rows
 * it can serve and builds the others sample by sample through a 16-bit value, following a layout
 * such as FileLayoutOf returns.
 */
#include "formats/detail/RgbRows.h"

#include <cstddef>
#include <cstring>
#include <utility>


void SwapRedAndBlue32(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, in += 4, out += 4) {
    // Written before in[0] is read, so working in place would lose the blue byte.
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
  // The converted pixels are still blue first, so red and blue change places within `out`.
  for (std::size_t x = 0; x < width; ++x) std::swap(out[step * x], out[step * x + 2]);
}

FileRowLayout FileLayoutOf(SampleFormat format, bool grey, bool alpha, bool bigEndian) {
  FileRowLayout layout;
  layout.samples = (grey ? 1 : 3) + (alpha ? 1 : 0);
  layout.sampleBytes = IsSixteenBit(format) ? 2 : 1;
  layout.bigEndian = bigEndian;
  return layout;
}

void FileRow(const std::uint8_t* in, SampleFormat format, std::size_t width, const FileRowLayout& layout,
             std::uint8_t* out) {
  const bool deep = IsSixteenBit(format);
  // A 16-bit picture going to 8-bit samples must be narrowed, so it takes the loop below.
  if (layout.sampleBytes == 1 && layout.samples >= 3 && !deep) {
    RgbRow(in, format, width, layout.samples == 4, out);
    return;
  }
  // The channels of the picture (B 0, G 1, R 2, A 3) each sample of the layout takes.
  static constexpr int kOrder[5][4] = {{}, {1}, {1, 3}, {2, 1, 0}, {2, 1, 0, 3}};
  // Row 0 of the table is only a filler: `samples` must be 1 to 4.
  const int* order = kOrder[layout.samples];
  const std::size_t channels = format.channels;
  for (std::size_t x = 0; x < width; ++x) {
    for (int k = 0; k < layout.samples; ++k) {
      const std::size_t c = static_cast<std::size_t>(order[k]);
      // Stays at the maximum when the picture lacks the channel, which makes a missing alpha
      // opaque.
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
        // Copied in the machine's own byte order, whereas the branch above writes 0x1234 as 12 34
        // on every machine.
        std::memcpy(out, &v, 2);
        out += 2;
      }
    }
  }
}
