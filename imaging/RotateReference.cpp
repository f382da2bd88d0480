/*
 * Rotates a picture by walking the output pixel by pixel, mapping each to a source position in
 * 16.16 fixed point and blending the four source pixels around it. RotateBitmapReference checks
 * the source and computes the geometry, then hands 16-bit pictures to Reference16 and converts the
 * rest to 32-bit bottom-up pixels for its own loop. Both start from a zeroed output and write just
 * the pixels whose position falls inside the source.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "imaging/detail/Rotate16.h"

namespace {

// Each step rounded: along x into 8.8 fixed point, along y back to 8 bits.
std::uint32_t MixX(std::uint32_t a, std::uint32_t b, std::uint32_t f) { return (a * (65536 - f) + b * f + 128) >> 8; }
// Takes two MixX results, at most 255 * 256 = 65280. The largest sum, 65280 * 65536 + (1 << 23) =
// 4286578688, still fits in 32 unsigned bits, so neither more fraction bits nor a larger rounding
// term can be added freely.
std::uint32_t MixY(std::uint32_t r0, std::uint32_t r1, std::uint32_t f) {
  return (r0 * (65536 - f) + r1 * f + (1u << 23)) >> 24;
}

// The same at 16 bits: samples of 0 to 65535 in, four 16-bit words a pixel out.
BitmapPtr Reference16(const Bitmap& source, const RotationGeometry& g) {
  BitmapPtr output = CreateBitmap(g.outputWidth, g.outputHeight, kBgra16, PixelBuffer::Init::Zeroed);
  if (!output) return nullptr;
  const std::vector<std::uint16_t> pixels = SamplesBottomUp(source);
  if (pixels.empty()) return nullptr;
  const std::int32_t w = g.sourceWidth, h = g.sourceHeight;
  for (std::int32_t j = 0; j < g.outputHeight; ++j) {
    std::uint8_t* out = output->RowFromBottom(j);
    for (std::int32_t i = 0; i < g.outputWidth; ++i) {
      const std::int64_t u = g.RowStartU(j) + i * g.ColumnStepU(), v = g.RowStartV(j) + i * g.ColumnStepV();
      // The shift rounds down, so u = -1 gives x0 = -1 and is skipped; a division would give 0 and
      // let it in.
      const std::int64_t x0 = u >> 16, y0 = v >> 16;
      if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h) continue;
      // The last column and row are their own neighbours: with w = 100, x0 = 99 gives x1 = 99, so
      // the edge repeats.
      const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, w - 1);
      const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, h - 1);
      const auto at = [&](std::int64_t x, std::int64_t y, int c) -> std::uint64_t { return pixels[4 * (y * w + x) + c]; };
      const std::uint64_t fx = static_cast<std::uint64_t>(u & 0xFFFF), fy = static_cast<std::uint64_t>(v & 0xFFFF);
      for (int c = 0; c < 4; ++c) {
        const std::uint64_t r0 = (at(x0, y0, c) * (65536 - fx) + at(x1, y0, c) * fx + 32768) >> 16;
        const std::uint64_t r1 = (at(x0, y1, c) * (65536 - fx) + at(x1, y1, c) * fx + 32768) >> 16;
        const auto sample = static_cast<std::uint16_t>((r0 * (65536 - fy) + r1 * fy + 32768) >> 16);
        std::memcpy(out + 8 * static_cast<std::size_t>(i) + 2 * c, &sample, 2);
      }
    }
  }
  return output;
}

}  // namespace

BitmapPtr RotateBitmapReference(const Bitmap* source, double angle, SizeRule rule) {
  if (source == nullptr || !IsReadableSource(*source)) return nullptr;
  const std::int32_t w = source->width, h = source->height;
  RotationGeometry g;
  if (!ComputeRotationGeometry(w, h, angle, rule, &g)) return nullptr;
  // Branches off before the conversion below, which would reduce the samples to 8 bits.
  if (IsSixteenBit(source->format)) return Reference16(*source, g);

  BitmapPtr output = CreateBitmap(g.outputWidth, g.outputHeight, 32, PixelBuffer::Init::Zeroed);
  if (!output) return nullptr;
  // Multiplied in 64 bits, so that the size is compared before it is narrowed to size_t.
  const std::uint64_t workBytes = std::uint64_t{4} * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  PixelBuffer work;
  if (workBytes > SIZE_MAX / 2 || !work.Allocate(static_cast<std::size_t>(workBytes), PixelBuffer::Init::Uninitialized))
    return nullptr;
  if (!ConvertTo32BottomUp(*source, work.bytes())) return nullptr;
  const std::uint8_t* pixels = work.data();

  // Carried from pixel to pixel by integer additions, which are exact: taking nw steps back
  // restores the row's start without drift.
  std::int64_t u = g.u0, v = g.v0;
  const std::int32_t nw = g.outputWidth, nh = g.outputHeight;
  for (std::int32_t j = 0; j < nh; ++j) {
    std::uint8_t* out = output->RowFromBottom(j);
    for (std::int32_t i = 0; i < nw; ++i, u += g.ColumnStepU(), v += g.ColumnStepV()) {
      const std::int64_t x0 = u >> 16, y0 = v >> 16;
      const std::uint32_t fx = static_cast<std::uint32_t>(u & 0xFFFF);
      const std::uint32_t fy = static_cast<std::uint32_t>(v & 0xFFFF);
      // Skipping still advances u and v, since the loop header steps them.
      if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h) continue;
      const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, w - 1);
      const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, h - 1);
      const std::uint8_t* p00 = pixels + (y0 * w + x0) * 4;
      const std::uint8_t* p10 = pixels + (y0 * w + x1) * 4;
      const std::uint8_t* p01 = pixels + (y1 * w + x0) * 4;
      const std::uint8_t* p11 = pixels + (y1 * w + x1) * 4;
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t r0 = MixX(p00[c], p10[c], fx);
        const std::uint32_t r1 = MixX(p01[c], p11[c], fx);
        out[4 * i + c] = static_cast<std::uint8_t>(MixY(r0, r1, fy));
      }
    }
    // Back to column 0, then one row up.
    u -= nw * g.ColumnStepU();
    v -= nw * g.ColumnStepV();
    u += g.RowStepU();
    v += g.RowStepV();
  }
  return output;
}
