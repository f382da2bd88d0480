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
#include "imaging/detail/SharpPlan.h"

namespace {

using Pixel = std::array<double, 4>;  // B, G, R premultiplied by alpha, and alpha; 0 to 255

class SharpReference {
 public:
  SharpReference(const RotationGeometry& g, std::vector<std::uint8_t> pixels, bool alpha)
      : g_(g), plan_(PlanSharp(g)), pixels_(std::move(pixels)), alpha_(alpha) {}

  void Render(Bitmap& out) const {
    for (std::int32_t j = 0; j < g_.outputHeight; ++j) {
      const ColumnRange covered = CoveredColumns(g_, j);
      for (std::int32_t i = covered.begin; i < covered.end; ++i) Store(Output(i, j), out.RowFromBottom(j) + 4 * i);
    }
  }

 private:
  // Q, the quarter-turned source, its edges repeated.
  Pixel Q(std::int64_t x, std::int64_t y) const {
    x = std::clamp<std::int64_t>(x, 0, plan_.width - 1);
    y = std::clamp<std::int64_t>(y, 0, plan_.height - 1);
    const std::uint8_t* p = pixels_.data() + 4 * (plan_.SourceV(x, y) * g_.sourceWidth + plan_.SourceU(x, y));
    const double a = alpha_ ? p[3] : 255.0;
    return {p[0] * a / 255, p[1] * a / 255, p[2] * a / 255, a};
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

  static std::uint8_t Round8(double x) { return static_cast<std::uint8_t>(std::clamp(std::round(x), 0.0, 255.0)); }

  void Store(const Pixel& p, std::uint8_t* out) const {
    if (!alpha_) {
      for (int c = 0; c < 3; ++c) out[c] = Round8(p[c]);
      out[3] = 255;
      return;
    }
    const std::uint8_t a = Round8(p[3]);
    if (a == 0) return;  // stays transparent black
    const double divisor = std::clamp(p[3], 1.0 / 64, 255.0);
    for (int c = 0; c < 3; ++c) out[c] = Round8(p[c] * 255 / divisor);
    out[3] = a;
  }

  const RotationGeometry& g_;
  const SharpPlan plan_;
  const std::vector<std::uint8_t> pixels_;  // 32 bits, bottom-up
  const bool alpha_;
};

}  // namespace

BitmapPtr RotateBitmapSharpReference(const Bitmap* source, double angle, SizeRule rule) {
  if (source == nullptr || !IsReadableSource(*source)) return nullptr;
  RotationGeometry g;
  if (!ComputeRotationGeometry(source->width, source->height, angle, rule, &g)) return nullptr;
  if (SharpIsACopy(g)) return RotateBitmapReference(source, angle, rule);
  BitmapPtr output = CreateBitmap(g.outputWidth, g.outputHeight, 32, PixelBuffer::Init::Zeroed);
  if (!output) return nullptr;
  std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height));
  if (!ConvertTo32BottomUp(*source, pixels)) return nullptr;
  SharpReference(g, std::move(pixels), source->format.HasAlpha()).Render(*output);
  return output;
}
