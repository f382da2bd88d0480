#include "session/DeepTurn.h"

#include <cstring>

#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "platform/PictureLimit.h"

namespace {

// A whole number of quarter turns whose every sample position is a whole source pixel: each
// output pixel is one source pixel, copied, at any depth. Uncovered pixels are cleared.
bool IsExactTurn(const RotationGeometry& g) {
  return g.QuarterTurns() >= 0 && (g.u0 & 0xFFFF) == 0 && (g.v0 & 0xFFFF) == 0;
}

BitmapPtr CopyTurn(const Bitmap& source, const RotationGeometry& g) {
  BitmapPtr out = CreateBitmap(g.outputWidth, g.outputHeight, WithDepth(kBgra8, source.format.bitsPerSample),
                               PixelBuffer::Init::Zeroed);
  if (!out) return nullptr;
  const std::size_t in = source.format.BytesPerPixel(), sample = source.format.bitsPerSample / 8;
  const std::int64_t w16 = std::int64_t{g.sourceWidth} << 16, h16 = std::int64_t{g.sourceHeight} << 16;
  for (std::int32_t j = 0; j < g.outputHeight; ++j) {
    std::uint8_t* row = out->RowFromBottom(j);
    for (std::int32_t i = 0; i < g.outputWidth; ++i) {
      const std::int64_t u = g.RowStartU(j) + i * g.ColumnStepU(), v = g.RowStartV(j) + i * g.ColumnStepV();
      if (u < 0 || u >= w16 || v < 0 || v >= h16) continue;
      const std::uint8_t* from =
          source.RowFromBottom(static_cast<std::int32_t>(v >> 16)) + static_cast<std::size_t>(u >> 16) * in;
      std::uint8_t* to = row + static_cast<std::size_t>(i) * 4 * sample;
      std::memcpy(to, from, in);
      // A source without alpha is opaque: its largest level.
      if (in == 3 * sample) std::memset(to + 3 * sample, 0xFF, sample);
    }
  }
  return out;
}

}  // namespace

bool WritesSixteenBits(const FileFormat& format) {
  for (SampleFormat written : format.writes)
    if (IsSixteenBit(written)) return true;
  return false;
}

BitmapPtr TurnAtSixteenBits(const AppState& state) {
  const Bitmap* source = state.document.sourceBitmap.get();
  if (source == nullptr || !IsSixteenBit(source->format) || state.rendering.State() == RenderingState::kEmpty)
    return nullptr;
  const RotationGeometry& g = state.rendering.Geometry();
  if (!TurnedPictureFits(g.outputWidth, g.outputHeight, 16)) return nullptr;
  if (IsExactTurn(g)) return CopyTurn(*source, g);
  const EditParams& edit = state.edit.Params();
  return RotateBitmap(source, edit.angle, edit.sizeRule, state.interpolation);
}

BitmapPtr CompositeSixteenBit(const Bitmap& picture, ColorRef color) {
  if (!IsSixteenBit(picture.format) || !HasAllRows(picture)) return nullptr;
  BitmapPtr out = CreateBitmap(picture.width, picture.height, kBgr16, PixelBuffer::Init::Uninitialized, picture.topDown);
  if (!out) return nullptr;
  const std::uint32_t backdrop[3] = {WidenSample(ColorBlue(color)), WidenSample(ColorGreen(color)),
                                     WidenSample(ColorRed(color))};
  const std::size_t channels = picture.format.channels;
  for (std::int32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.MemoryRow(y);
    std::uint8_t* to = out->MemoryRow(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
      std::uint16_t p[4] = {0, 0, 0, 65535};
      std::memcpy(p, in + 2 * channels * x, 2 * channels);
      const std::uint32_t a = p[3];
      std::uint16_t mixed[3];
      for (int c = 0; c < 3; ++c)
        mixed[c] = static_cast<std::uint16_t>((p[c] * a + backdrop[c] * (65535u - a) + 32767u) / 65535u);
      std::memcpy(to + 6 * x, mixed, 6);
    }
  }
  return out;
}
