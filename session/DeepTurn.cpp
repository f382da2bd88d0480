/*
 * Turns a 16-bit source again at full depth for saving, and lays 16-bit rows over an opaque colour
 * in integer arithmetic.
 */
#include "session/DeepTurn.h"

#include <cstring>

#include "imaging/Rotate.h"
#include "platform/PictureLimit.h"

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
  // The size is checked before any turning starts.
  if (!TurnedPictureFits(g.outputWidth, g.outputHeight, 16)) return nullptr;
  const EditParams& edit = state.edit.Params();
  return RotateBitmap(source, edit.angle, edit.sizeRule, state.interpolation);
}

void CompositeRowSixteenBit(const std::uint8_t* in, std::size_t channels, std::size_t width, ColorRef color,
                            std::uint8_t* out) {
  // In B, G, R order, to match the samples.
  const std::uint32_t backdrop[3] = {WidenSample(ColorBlue(color)), WidenSample(ColorGreen(color)),
                                     WidenSample(ColorRed(color))};
  for (std::size_t x = 0; x < width; ++x) {
    // Alpha starts at full, so a three-sample pixel, whose copy leaves p[3] alone, counts as
    // opaque.
    std::uint16_t p[4] = {0, 0, 0, 65535};
    std::memcpy(p, in + 2 * channels * x, 2 * channels);
    const std::uint32_t a = p[3];
    std::uint16_t mixed[3];
    // Adding 32767 rounds to nearest; the largest sum, 65535 * 65535 + 32767, still fits 32
    // unsigned bits.
    for (int c = 0; c < 3; ++c)
      mixed[c] = static_cast<std::uint16_t>((p[c] * a + backdrop[c] * (65535u - a) + 32767u) / 65535u);
    std::memcpy(out + 6 * x, mixed, 6);
  }
}
