#include "imaging/RotateGeometry.h"

#include <cmath>
#include <limits>

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

std::int32_t ClampColumn(std::int64_t i, std::int32_t width) {
  if (i < 0) return 0;
  if (i > width) return width;
  return static_cast<std::int32_t>(i);
}

}  // namespace

bool IsReadableSource(const Bitmap& source) { return IsSupportedDepth(source.bitsPerPixel) && HasAllRows(source); }

bool ComputeRotationGeometry(std::int32_t w, std::int32_t h, double angle, int grow, RotationGeometry* g) {
  if (!std::isfinite(angle) || w <= 0 || h <= 0) return false;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  std::int32_t nw = w, nh = h;
  if (grow) {
    const double fw = std::floor(std::fabs(w * c) + std::fabs(h * s) + 0.5);
    const double fh = std::floor(std::fabs(w * s) + std::fabs(h * c) + 0.5);
    constexpr double kMaxSide = std::numeric_limits<std::int32_t>::max();
    if (!(fw >= 1 && fw <= kMaxSide && fh >= 1 && fh <= kMaxSide)) return false;
    nw = static_cast<std::int32_t>(fw);
    nh = static_cast<std::int32_t>(fh);
  }
  if (static_cast<std::uint64_t>(nw) * static_cast<std::uint64_t>(nh) > kMaxBitmapPixels) return false;

  g->sourceWidth = w;
  g->sourceHeight = h;
  g->outputWidth = nw;
  g->outputHeight = nh;
  g->kc = static_cast<std::int32_t>(c * 256);
  g->ks = static_cast<std::int32_t>(s * 256);
  const std::int64_t sourceCentreX = (std::int64_t{w} - 1) * 32768;
  const std::int64_t sourceCentreY = (std::int64_t{h} - 1) * 32768;
  const std::int64_t outputCentreX = (std::int64_t{nw} - 1) * 128;
  const std::int64_t outputCentreY = (std::int64_t{nh} - 1) * 128;
  g->u0 = sourceCentreX - outputCentreX * g->kc - outputCentreY * g->ks;
  g->v0 = sourceCentreY + outputCentreX * g->ks - outputCentreY * g->kc;
  return true;
}

ColumnRange ColumnsWithin(std::int64_t start, std::int64_t step, std::int64_t low, std::int64_t high,
                          std::int32_t width) {
  if (step == 0) {
    if (start >= low && start < high) return {0, width};
    return {0, 0};
  }
  std::int64_t first, last;  // inclusive
  if (step > 0) {
    first = CeilDiv(low - start, step);
    last = FloorDiv(high - 1 - start, step);
  } else {
    first = CeilDiv(start - (high - 1), -step);
    last = FloorDiv(start - low, -step);
  }
  if (last < first) return {0, 0};
  ColumnRange r{ClampColumn(first, width), ClampColumn(last + 1, width)};
  if (r.end < r.begin) r.end = r.begin;
  return r;
}
