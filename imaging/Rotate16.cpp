// The bilinear rule at 16 bits a sample. Each row's covered columns are found once; inside
// them only the last column and row repeat the edge, so the loop clamps by comparing, never
// by testing coverage.

#include "imaging/detail/Rotate16.h"

#include <algorithm>
#include <cstring>

namespace {

// Copied with memcpy because `pixel` is a plain byte pointer, and reading it through a 16-bit
// pointer would break the aliasing and alignment rules.
inline std::uint16_t Sample(const std::uint8_t* pixel, int c) {
  std::uint16_t v;
  std::memcpy(&v, pixel + 2 * c, 2);
  return v;
}

// `u` and `v` are 16.16 source positions that must lie on the source: only the right and upper
// neighbours are clamped, not x0 and y0. With a width of 100, u = 99.5 gives x0 = 99, and x1 is
// held at 99 too, so the edge pixel mixes with itself.
void MixPixel16(const SourceView& s, std::int64_t u, std::int64_t v, std::uint8_t* out) {
  const std::int64_t x0 = u >> 16, y0 = v >> 16;
  const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, s.width - 1);
  const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, s.height - 1);
  const std::uint64_t fx = static_cast<std::uint64_t>(u & 0xFFFF), fy = static_cast<std::uint64_t>(v & 0xFFFF);
  const std::uint8_t *p00 = s.Pixel(x0, y0), *p10 = s.Pixel(x1, y0), *p01 = s.Pixel(x0, y1), *p11 = s.Pixel(x1, y1);
  const int channels = s.pixelBytes / 2;
  // The last entry stays at full alpha when the source has three channels; a fourth channel
  // overwrites it.
  std::uint16_t mixed[4] = {0, 0, 0, 65535};
  for (int c = 0; c < channels; ++c) {
    const std::uint64_t r0 = MixAlongX16(Sample(p00, c), Sample(p10, c), fx);
    const std::uint64_t r1 = MixAlongX16(Sample(p01, c), Sample(p11, c), fx);
    mixed[c] = static_cast<std::uint16_t>(MixAlongY16(r0, r1, fy));
  }
  std::memcpy(out, mixed, 8);
}

}  // namespace

// Each position is computed from the row's own start and not carried over from the row before, so
// separate bands give the same bytes as one pass.
void RenderRows16(const RotationGeometry& g, const SourceView& s, std::int32_t first, std::int32_t end,
                  std::uint8_t* out, std::ptrdiff_t rowStep) {
  const std::int64_t du = g.ColumnStepU(), dv = g.ColumnStepV();
  for (std::int32_t j = first; j < end; ++j) {
    std::uint8_t* row = out + (j - first) * rowStep;
    const ColumnRange covered = CoveredColumns(g, j);
    if (covered.Empty()) {
      std::memset(row, 0, 8 * static_cast<std::size_t>(g.outputWidth));
      continue;
    }
    // Both sides are cleared explicitly, since a pooled output bitmap arrives with old contents.
    std::memset(row, 0, 8 * static_cast<std::size_t>(covered.begin));
    std::memset(row + 8 * static_cast<std::size_t>(covered.end), 0,
                8 * static_cast<std::size_t>(g.outputWidth - covered.end));
    const std::int64_t u = g.RowStartU(j), v = g.RowStartV(j);
    for (std::int32_t i = covered.begin; i < covered.end; ++i)
      MixPixel16(s, u + i * du, v + i * dv, row + 8 * static_cast<std::size_t>(i));
  }
}

// Four samples a pixel, rows packed without padding. 8-bit values are widened but not scaled, so
// 200 stays 200 and full alpha is 255 there, against 65535 from a 16-bit source. Empty when the
// conversion fails.
std::vector<std::uint16_t> SamplesBottomUp(const Bitmap& source) {
  const std::size_t pixels = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
  std::vector<std::uint16_t> samples(4 * pixels);
  if (!IsSixteenBit(source.format)) {
    std::vector<std::uint8_t> bytes(4 * pixels);
    if (!ConvertTo32BottomUp(source, bytes)) return {};
    std::copy(bytes.begin(), bytes.end(), samples.begin());
    return samples;
  }
  const int channels = source.format.channels;
  for (std::int32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.RowFromBottom(y);
    for (std::int32_t x = 0; x < source.width; ++x) {
      std::uint16_t* out = samples.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width) + x);
      out[3] = 65535;
      for (int c = 0; c < channels; ++c) out[c] = Sample(row + 2 * channels * static_cast<std::size_t>(x), c);
    }
  }
  return samples;
}
