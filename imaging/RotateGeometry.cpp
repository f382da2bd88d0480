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

std::int64_t Abs(std::int32_t x) { return x < 0 ? -std::int64_t{x} : std::int64_t{x}; }

}  // namespace

// Output pixel (i, j) samples u = u0 + i kc + j ks in 16.16, and the engine covers
// 0 <= u < W 65536 (likewise v with -ks and kc, and H). Over an output of NW x NH pixels u spans
// (NW - 1) |kc| + (NH - 1) |ks|, so some start position covers every pixel exactly when
//   (NW - 1) |kc| + (NH - 1) |ks| <= 65536 W - 1   and   (NW - 1) |ks| + (NH - 1) |kc| <= 65536 H - 1.
namespace {

struct CoverageBounds {
  std::int64_t w, h, c, s;
  std::int64_t LimitU() const { return kTurnFactorOne * w - 1; }
  std::int64_t LimitV() const { return kTurnFactorOne * h - 1; }
  bool Fits(std::int64_t nw, std::int64_t nh) const {
    return (nw - 1) * c + (nh - 1) * s <= LimitU() && (nw - 1) * s + (nh - 1) * c <= LimitV();
  }
  // The longest side that fits beside a side of 1 pixel, whose own step is a across and b down.
  std::int64_t LongestBesideOne(std::int64_t a, std::int64_t b) const {
    std::int64_t n = std::numeric_limits<std::int32_t>::max();
    if (a > 0) n = std::min(n, 1 + LimitU() / a);
    if (b > 0) n = std::min(n, 1 + LimitV() / b);
    return n;
  }
};

}  // namespace

// With NW = t W and NH = t H each bound is linear in t; the smaller t gives both sides, rounded
// down on exact integer fractions. Rounding both sides down can lose up to two rows' worth of
// area, so a side whose exact length had a fraction is taken one longer where the engine still
// covers every pixel: the aspect ratio stays that of the source to within the rounding. A side
// raised to the minimum of 1 makes the other side the longest that fits beside it.
OutputSize CropToFitSize(std::int32_t w, std::int32_t h, std::int32_t kc, std::int32_t ks) {
  // Products of a side and a bound need about 100 bits; GCC's 128-bit integer holds them exactly.
  __extension__ typedef __int128 Wide;
  const CoverageBounds b{w, h, Abs(kc), Abs(ks)};
  if (w <= 0 || h <= 0 || b.c + b.s == 0) return {};
  const Wide num1 = Wide{b.LimitU()} + b.c + b.s, den1 = Wide{b.w} * b.c + Wide{b.h} * b.s;
  const Wide num2 = Wide{b.LimitV()} + b.c + b.s, den2 = Wide{b.w} * b.s + Wide{b.h} * b.c;
  const bool firstBinds = num1 * den2 <= num2 * den1;
  const Wide num = firstBinds ? num1 : num2, den = firstBinds ? den1 : den2;

  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const auto exact = [&](std::int64_t length) { return Wide{length} * num; };
  const auto floorSide = [&](std::int64_t length) {
    const Wide n = exact(length) / den;
    return static_cast<std::int64_t>(n < 1 ? 1 : (n > kMax ? kMax : n));
  };
  const auto canLengthen = [&](std::int64_t length, std::int64_t side) {
    return side < kMax && exact(length) / den >= 1 && exact(length) % den != 0;
  };
  std::int64_t nw = floorSide(w), nh = floorSide(h);
  if (!b.Fits(nw, nh)) {
    if (nh == 1) nw = std::min(nw, b.LongestBesideOne(b.c, b.s));
    if (nw == 1) nh = std::min(nh, b.LongestBesideOne(b.s, b.c));
    return {static_cast<std::int32_t>(nw), static_cast<std::int32_t>(nh)};
  }
  const bool longerW = canLengthen(w, nw), longerH = canLengthen(h, nh);
  if (longerW && longerH && b.Fits(nw + 1, nh + 1)) return {static_cast<std::int32_t>(nw + 1), static_cast<std::int32_t>(nh + 1)};
  const bool wFits = longerW && b.Fits(nw + 1, nh), hFits = longerH && b.Fits(nw, nh + 1);
  // Of two single steps, the one that adds more pixels.
  if (wFits && (!hFits || nh >= nw)) {
    ++nw;
  } else if (hFits) {
    ++nh;
  }
  return {static_cast<std::int32_t>(nw), static_cast<std::int32_t>(nh)};
}

namespace {

// The start position nearest to `start` that keeps every position start + offset, offset in
// [low, high], inside [0, limit).
std::int64_t StartWithin(std::int64_t start, std::int64_t low, std::int64_t high, std::int64_t limit) {
  if (start + low < 0) return -low;
  if (start + high >= limit) return limit - 1 - high;
  return start;
}

}  // namespace

bool IsReadableSource(const Bitmap& source) { return HasAllRows(source); }

int RotationGeometry::QuarterTurns() const {
  if (kc == kTurnFactorOne && ks == 0) return 0;
  if (kc == 0 && ks == kTurnFactorOne) return 1;
  if (kc == -kTurnFactorOne && ks == 0) return 2;
  if (kc == 0 && ks == -kTurnFactorOne) return 3;
  return -1;
}

namespace {

bool OutputSizeFor(std::int32_t w, std::int32_t h, double c, double s, std::int32_t kc, std::int32_t ks,
                   SizeRule rule, std::int32_t* nw, std::int32_t* nh) {
  *nw = w;
  *nh = h;
  if (rule == SizeRule::Grow) {
    const double fw = std::floor(std::fabs(w * c) + std::fabs(h * s) + 0.5);
    const double fh = std::floor(std::fabs(w * s) + std::fabs(h * c) + 0.5);
    constexpr double kMaxSide = std::numeric_limits<std::int32_t>::max();
    if (!(fw >= 1 && fw <= kMaxSide && fh >= 1 && fh <= kMaxSide)) return false;
    *nw = static_cast<std::int32_t>(fw);
    *nh = static_cast<std::int32_t>(fh);
  } else if (rule == SizeRule::CropToFit) {
    const OutputSize size = CropToFitSize(w, h, kc, ks);
    *nw = size.width;
    *nh = size.height;
  }
  return static_cast<std::uint64_t>(*nw) * static_cast<std::uint64_t>(*nh) <= kMaxBitmapPixels;
}

// The fixed-point start: output centre on source centre, the halving an arithmetic shift.
void CentreStart(RotationGeometry* g) {
  const std::int64_t lastI = std::int64_t{g->outputWidth} - 1, lastJ = std::int64_t{g->outputHeight} - 1;
  g->u0 = (std::int64_t{g->sourceWidth} - 1) * 32768 - ((lastI * g->kc + lastJ * g->ks) >> 1);
  g->v0 = (std::int64_t{g->sourceHeight} - 1) * 32768 + ((lastI * g->ks - lastJ * g->kc) >> 1);
}

// The output centre on the source centre, as for the other rules, unless that leaves a pixel
// uncovered at the near edge; then moved (by at most half a source pixel) to cover.
void CoverFromTheNearEdge(RotationGeometry* g) {
  const std::int64_t lastI = std::int64_t{g->outputWidth} - 1, lastJ = std::int64_t{g->outputHeight} - 1;
  const std::int64_t kc = g->kc, ks = g->ks;
  const std::int64_t uLow = std::min<std::int64_t>(0, lastI * kc) + std::min<std::int64_t>(0, lastJ * ks);
  const std::int64_t uHigh = std::max<std::int64_t>(0, lastI * kc) + std::max<std::int64_t>(0, lastJ * ks);
  const std::int64_t vLow = std::min<std::int64_t>(0, -lastI * ks) + std::min<std::int64_t>(0, lastJ * kc);
  const std::int64_t vHigh = std::max<std::int64_t>(0, -lastI * ks) + std::max<std::int64_t>(0, lastJ * kc);
  g->u0 = StartWithin(g->u0, uLow, uHigh, std::int64_t{g->sourceWidth} << 16);
  g->v0 = StartWithin(g->v0, vLow, vHigh, std::int64_t{g->sourceHeight} << 16);
}

// The exact map about the same centres; where Crop to Fit moved the fixed-point start, the
// exact start moves by the same amount, so that both cover the same area.
AffineMap ExactMap(const RotationGeometry& g, double c, double s, std::int64_t centredU0, std::int64_t centredV0) {
  AffineMap m;
  m.columnU = c;
  m.columnV = -s;
  m.rowU = s;
  m.rowV = c;
  const double halfW = (g.outputWidth - 1) / 2.0, halfH = (g.outputHeight - 1) / 2.0;
  m.u0 = (g.sourceWidth - 1) / 2.0 - halfW * c - halfH * s + static_cast<double>(g.u0 - centredU0) / 65536.0;
  m.v0 = (g.sourceHeight - 1) / 2.0 + halfW * s - halfH * c + static_cast<double>(g.v0 - centredV0) / 65536.0;
  return m;
}

}  // namespace

bool ComputeRotationGeometry(std::int32_t w, std::int32_t h, double angle, SizeRule rule, RotationGeometry* g) {
  if (!std::isfinite(angle) || w <= 0 || h <= 0) return false;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const std::int32_t kc = static_cast<std::int32_t>(std::lround(c * kTurnFactorOne));
  const std::int32_t ks = static_cast<std::int32_t>(std::lround(s * kTurnFactorOne));
  std::int32_t nw = 0, nh = 0;
  if (!OutputSizeFor(w, h, c, s, kc, ks, rule, &nw, &nh)) return false;

  g->sourceWidth = w;
  g->sourceHeight = h;
  g->outputWidth = nw;
  g->outputHeight = nh;
  g->kc = kc;
  g->ks = ks;
  CentreStart(g);
  const std::int64_t centredU0 = g->u0, centredV0 = g->v0;
  if (rule == SizeRule::CropToFit) CoverFromTheNearEdge(g);
  g->exact = ExactMap(*g, c, s, centredU0, centredV0);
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

ColumnRange CoveredColumns(const RotationGeometry& g, std::int32_t j) {
  const std::int64_t width16 = std::int64_t{g.sourceWidth} << 16, height16 = std::int64_t{g.sourceHeight} << 16;
  return Intersect(ColumnsWithin(g.RowStartU(j), g.ColumnStepU(), 0, width16, g.outputWidth),
                   ColumnsWithin(g.RowStartV(j), g.ColumnStepV(), 0, height16, g.outputWidth));
}
