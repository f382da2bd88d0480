#include "imaging/detail/SharpPlan.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

struct Quarter {
  int c, s;  // cos and sin of the quarter turns
};

}  // namespace

SharpPlan PlanSharp(const RotationGeometry& g) {
  const AffineMap& m = g.exact;
  const double c = m.columnU, s = m.rowU;
  const int turns = static_cast<int>(std::lround(std::atan2(s, c) / (kPi / 2))) & 3;
  static constexpr Quarter kQuarters[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const Quarter q = kQuarters[turns];

  SharpPlan plan;
  const bool sideways = turns % 2 == 1;
  plan.width = sideways ? g.sourceHeight : g.sourceWidth;
  plan.height = sideways ? g.sourceWidth : g.sourceHeight;
  // Q is the source turned by the quarter turns about its centre, as the engine turns:
  // Q(x, y) = S(ou + x qc + y qs, ov - x qs + y qc).
  plan.stepXu = q.c;
  plan.stepXv = -q.s;
  plan.stepYu = q.s;
  plan.stepYv = q.c;
  const std::int64_t lastX = plan.width - 1, lastY = plan.height - 1;
  plan.originX = ((std::int64_t{g.sourceWidth} - 1) - (lastX * q.c + lastY * q.s)) / 2;
  plan.originY = ((std::int64_t{g.sourceHeight} - 1) + (lastX * q.s - lastY * q.c)) / 2;
  // The output's source position in Q: the inverse quarter turn of (u - ou, v - ov).
  const double du = m.u0 - static_cast<double>(plan.originX), dv = m.v0 - static_cast<double>(plan.originY);
  plan.x0 = du * q.c - dv * q.s;
  plan.y0 = du * q.s + dv * q.c;
  const double cr = c * q.c + s * q.s, sr = s * q.c - c * q.s;
  plan.a = sr / (1 + cr);
  plan.b = -sr;
  return plan;
}

namespace {

constexpr int kHalf = kSharpTaps / 2;

struct WindowTurns {
  double cosK[kSharpTaps], sinK[kSharpTaps];  // of pi k / kHalf for tap k - kSharpBefore
};

const WindowTurns& Turns() {
  static const WindowTurns turns = [] {
    WindowTurns t;
    for (int m = 0; m < kSharpTaps; ++m) {
      t.cosK[m] = std::cos(kPi * (m - kSharpBefore) / kHalf);
      t.sinK[m] = std::sin(kPi * (m - kSharpBefore) / kHalf);
    }
    return t;
  }();
  return turns;
}

}  // namespace

void SharpWeights(double t, double weights[kSharpTaps]) {
  if (t == 0) {
    for (int m = 0; m < kSharpTaps; ++m) weights[m] = m == kSharpBefore ? 1 : 0;
    return;
  }
  // sin(pi (t - k)) = (-1)^k sin(pi t), and sin(pi (t - k) / kHalf) from the sum formula: three
  // sines a row instead of two a tap.
  const double sinT = std::sin(kPi * t), sinW = std::sin(kPi * t / kHalf), cosW = std::cos(kPi * t / kHalf);
  const WindowTurns& turns = Turns();
  double sum = 0;
  for (int m = 0; m < kSharpTaps; ++m) {
    const int k = m - kSharpBefore;
    const double x = t - k;
    const double sign = (k & 1) ? -1.0 : 1.0;
    const double windowSin = sinW * turns.cosK[m] - cosW * turns.sinK[m];
    weights[m] = sign * sinT * windowSin * kHalf / (kPi * kPi * x * x);
    sum += weights[m];
  }
  for (int m = 0; m < kSharpTaps; ++m) weights[m] /= sum;
}

bool SharpIsACopy(const RotationGeometry& g) {
  return g.QuarterTurns() >= 0 && (g.u0 & 0xFFFF) == 0 && (g.v0 & 0xFFFF) == 0;
}
