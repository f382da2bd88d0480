// The sharp interpolation in the plainest way: every output pixel from its own three sums of
// 12 taps (detail/SharpPlan.h), in doubles, from the source extended by its edges, one thread.
// It is the yardstick the fast form is held to, within one level.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "imaging/detail/Rotate16.h"
#include "imaging/detail/SharpPlan.h"

namespace {

using Pixel = std::array<double, 4>;  // B, G, R premultiplied by alpha, and alpha; 0 to full

class SharpReference {
 public:
  // `full` is the samples' largest value, 255 or 65535; the output has the source's depth.
  SharpReference(const RotationGeometry& g, std::vector<std::uint16_t> pixels, bool alpha, double full)
      : g_(g), plan_(PlanSharp(g)), pixels_(std::move(pixels)), alpha_(alpha), full_(full) {}

  void Render(Bitmap& out) const {
    const int bytes = full_ > 255 ? 2 : 1;
    for (std::int32_t j = 0; j < g_.outputHeight; ++j) {
      const ColumnRange covered = CoveredColumns(g_, j);
      for (std::int32_t i = covered.begin; i < covered.end; ++i) {
        std::uint16_t s[4];
        Store(Output(i, j), s);
        std::uint8_t* at = out.RowFromBottom(j) + 4 * bytes * i;
        for (int c = 0; c < 4; ++c) {
          if (bytes == 1)
            at[c] = static_cast<std::uint8_t>(s[c]);
          else
            std::memcpy(at + 2 * c, &s[c], 2);
        }
      }
    }
  }

 private:
  // Q, the quarter-turned source, its edges repeated.
  Pixel Q(std::int64_t x, std::int64_t y) const {
    x = std::clamp<std::int64_t>(x, 0, plan_.width - 1);
    y = std::clamp<std::int64_t>(y, 0, plan_.height - 1);
    const std::uint16_t* p = pixels_.data() + 4 * (plan_.SourceV(x, y) * g_.sourceWidth + plan_.SourceU(x, y));
    const double a = alpha_ ? p[3] : full_;
    return {p[0] * a / full_, p[1] * a / full_, p[2] * a / full_, a};
  }

  // The taps about position + offset (a whole number).
  template <typename Sample>
  static Pixel Sum(double position, std::int64_t offset, const Sample& sample) {
    const double whole = std::floor(position);
    double w[kSharpTaps];
    SharpWeights(position - whole, w);
    Pixel sum{};
    for (int m = 0; m < kSharpTaps; ++m) {
      const Pixel p = sample(static_cast<std::int64_t>(whole) + offset + m - kSharpBefore);
      for (int c = 0; c < 4; ++c) sum[c] += w[m] * p[c];
    }
    return sum;
  }

  Pixel T1(std::int64_t k, std::int64_t l) const {
    return Sum(plan_.x0 - plan_.a * plan_.y0 + plan_.a * static_cast<double>(l), k,
               [&](std::int64_t x) { return Q(x, l); });
  }
  Pixel T2(std::int64_t k, std::int32_t j) const {
    return Sum(plan_.y0 + plan_.b * static_cast<double>(k), j, [&](std::int64_t l) { return T1(k, l); });
  }
  Pixel Output(std::int32_t i, std::int32_t j) const {
    return Sum(plan_.a * j, i, [&](std::int64_t k) { return T2(k, j); });
  }

  std::uint16_t Round(double x) const { return static_cast<std::uint16_t>(std::clamp(std::round(x), 0.0, full_)); }

  // Straight alpha again. The least alpha divided by is the fast forms' own resolution: a
  // 64th of a level at 8 bits, half a level at 16.
  void Store(const Pixel& p, std::uint16_t* out) const {
    out[3] = static_cast<std::uint16_t>(full_);
    if (!alpha_) {
      for (int c = 0; c < 3; ++c) out[c] = Round(p[c]);
      return;
    }
    out[3] = Round(p[3]);
    if (out[3] == 0) {  // stays transparent black
      for (int c = 0; c < 3; ++c) out[c] = 0;
      return;
    }
    const double divisor = std::clamp(p[3], full_ > 255 ? 0.5 : 1.0 / 64, full_);
    for (int c = 0; c < 3; ++c) out[c] = Round(p[c] * full_ / divisor);
  }

  const RotationGeometry& g_;
  const SharpPlan plan_;
  const std::vector<std::uint16_t> pixels_;  // four samples a pixel, bottom-up
  const bool alpha_;
  const double full_;
};

}  // namespace

BitmapPtr RotateBitmapSharpReference(const Bitmap* source, double angle, SizeRule rule) {
  if (source == nullptr || !IsReadableSource(*source)) return nullptr;
  RotationGeometry g;
  if (!ComputeRotationGeometry(source->width, source->height, angle, rule, &g)) return nullptr;
  if (SharpIsACopy(g)) return RotateBitmapReference(source, angle, rule);
  const bool wide = IsSixteenBit(source->format);
  BitmapPtr output = CreateBitmap(g.outputWidth, g.outputHeight, wide ? kBgra16 : kBgra8, PixelBuffer::Init::Zeroed);
  if (!output) return nullptr;
  std::vector<std::uint16_t> pixels = SamplesBottomUp(*source);
  if (pixels.empty()) return nullptr;
  SharpReference(g, std::move(pixels), source->format.HasAlpha(), wide ? 65535.0 : 255.0).Render(*output);
  return output;
}
