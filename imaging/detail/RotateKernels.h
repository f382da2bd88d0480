#pragma once
// The engine's pixel loops, shared by its portable and vector forms.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imaging/RotateGeometry.h"

// The source as the pixel loops read it: 32-bit pixels B, G, R, A, or 24-bit pixels B, G, R
// read as if their alpha were 255, row y counted from the bottom.
struct SourceView {
  const std::uint8_t* bottomRow = nullptr;  // pixel (0, 0)
  std::ptrdiff_t rowStep = 0;               // bytes from row y to row y + 1; negative when top-down
  std::int32_t width = 0, height = 0;
  int pixelBytes = 4;                       // 4 or 3

  const std::uint8_t* Pixel(std::int64_t x, std::int64_t y) const { return bottomRow + y * rowStep + x * pixelBytes; }
};

// The two bilinear steps, each rounded: along x into 8.8 fixed point (at most 65280), then
// along y back to 8 bits. Every sum stays below 2^32.
inline std::uint32_t MixAlongX(std::uint32_t a, std::uint32_t b, std::uint32_t fx) {
  return (a * (65536 - fx) + b * fx + 128) >> 8;
}
inline std::uint32_t MixAlongY(std::uint32_t r0, std::uint32_t r1, std::uint32_t fy) {
  return (r0 * (65536 - fy) + r1 * fy + (1u << 23)) >> 24;
}

inline void MixPixel(const std::uint8_t* p00, const std::uint8_t* p10, const std::uint8_t* p01,
                     const std::uint8_t* p11, std::uint32_t fx, std::uint32_t fy, std::uint8_t* out) {
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t r0 = MixAlongX(p00[c], p10[c], fx);
    const std::uint32_t r1 = MixAlongX(p01[c], p11[c], fx);
    out[c] = static_cast<std::uint8_t>(MixAlongY(r0, r1, fy));
  }
}

// Samples a covered position (0 <= u < width << 16, 0 <= v < height << 16) the general way,
// repeating the last column and row.
inline void SampleClamped(const SourceView& s, std::int64_t u, std::int64_t v, std::uint8_t* out) {
  const std::int64_t x0 = u >> 16, y0 = v >> 16;
  const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, s.width - 1);
  const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, s.height - 1);
  const std::uint32_t fx = static_cast<std::uint32_t>(u & 0xFFFF), fy = static_cast<std::uint32_t>(v & 0xFFFF);
  if (s.pixelBytes == 4) {
    MixPixel(s.Pixel(x0, y0), s.Pixel(x1, y0), s.Pixel(x0, y1), s.Pixel(x1, y1), fx, fy, out);
    return;
  }
  // Mixing four alphas of 255 gives 255 again.
  const std::uint8_t* p[4] = {s.Pixel(x0, y0), s.Pixel(x1, y0), s.Pixel(x0, y1), s.Pixel(x1, y1)};
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t r0 = MixAlongX(p[0][c], p[1][c], fx);
    const std::uint32_t r1 = MixAlongX(p[2][c], p[3][c], fx);
    out[c] = static_cast<std::uint8_t>(MixAlongY(r0, r1, fy));
  }
  out[3] = 255;
}

// Samples `count` consecutive output pixels starting at source position (u, v), stepping by
// (du, dv), into `out`. Every position must lie in the interior: 0 <= u < (width - 1) << 16 and
// 0 <= v < (height - 1) << 16, where the right and upper neighbours exist.
using InteriorSpanKernel = void (*)(const SourceView& source, std::int64_t u, std::int64_t v, std::int32_t du,
                                    std::int32_t dv, std::int32_t count, std::uint8_t* out);

void RotateInteriorSpanPortable(const SourceView& source, std::int64_t u, std::int64_t v, std::int32_t du,
                                std::int32_t dv, std::int32_t count, std::uint8_t* out);
// The same for a 24-bit source; with AVX2 it also needs 1 <= u (a left neighbour, which its
// loads touch) and a source block of less than 2^31 bytes.
void RotateInteriorSpan24Portable(const SourceView& source, std::int64_t u, std::int64_t v, std::int32_t du,
                                  std::int32_t dv, std::int32_t count, std::uint8_t* out);
void RotateInteriorSpan24Avx2(const SourceView& source, std::int64_t u, std::int64_t v, std::int32_t du,
                              std::int32_t dv, std::int32_t count, std::uint8_t* out);
// Needs AVX2 and a source of at most 2^31 pixels.
void RotateInteriorSpanAvx2(const SourceView& source, std::int64_t u, std::int64_t v, std::int32_t du,
                            std::int32_t dv, std::int32_t count, std::uint8_t* out);

class PickSource;
// How the kernels read a prepared source.
SourceView ViewOf(const PickSource& source);

// The interior kernel for the view's depth: the AVX2 form where the processor has it and the
// source is small enough for its 32-bit offsets.
InteriorSpanKernel ChooseInteriorKernel(const SourceView& source);

// What a row's pixels need: where it starts in the source, the columns the source covers and
// those of them with both neighbours inside (the interior loop's).
struct RowSpans {
  std::int64_t u = 0, v = 0;
  ColumnRange covered, inner;
};
RowSpans SpansOf(const RotationGeometry& g, const SourceView& source, std::int32_t j);
// Columns [begin, end) of the row `spans` tells of into `out`, which holds column `begin` first.
void RenderSpans(const RotationGeometry& g, const SourceView& source, InteriorSpanKernel interior,
                 const RowSpans& spans, std::int32_t begin, std::int32_t end, std::uint8_t* out);

// Output columns [begin, end) of row j (counted from the bottom) into `out`, which holds
// column `begin` first: columns the source does not cover cleared, the interior through
// `interior`, the rest sampled the general way.
void RenderColumns(const RotationGeometry& g, const SourceView& source, InteriorSpanKernel interior, std::int32_t j,
                   std::int32_t begin, std::int32_t end, std::uint8_t* out);

// Output rows [first, end) (counted from the bottom), every byte of each: row first + k goes to
// out + k * rowStep. A steep turn of a large picture is made in blocks of columns 128 rows
// high, so that the source pixels a block reads stay in the cache: the cost of a pixel hardly
// grows with the angle or the size.
void RenderRows(const RotationGeometry& g, const SourceView& source, InteriorSpanKernel interior, std::int32_t first,
                std::int32_t end, std::uint8_t* out, std::ptrdiff_t rowStep);
// The same in blocks of `blockColumns` columns (a whole row when that is the width or more);
// the bytes are the same for every width.
void RenderRowsInBlocks(const RotationGeometry& g, const SourceView& source, InteriorSpanKernel interior,
                        std::int32_t first, std::int32_t end, std::uint8_t* out, std::ptrdiff_t rowStep,
                        std::int32_t blockColumns);
