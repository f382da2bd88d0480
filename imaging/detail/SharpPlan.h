#pragma once
// The sharp interpolation's plan, shared by its fast form and its reference.
//
// The exact map's turn is split into whole quarter turns, which only permute pixels, and a
// rest phi of at most 45 degrees. The quarter-turned source Q is read in place: Q(x, y) is the
// source pixel at `origin` + x * `stepX` + y * `stepY` (in pixels). The rest is three shears
// (after Unser, Thevenaz and Yaroslavsky): with a = tan(phi / 2) and b = -sin(phi),
//   T1(k, l) = Q(x0 - a y0 + a l + k, l)    (along Q's rows: one shift per row l)
//   T2(k, j) = T1(k, y0 + j + b k)          (along T1's columns: one shift per column k)
//   out(i, j) = T2(i + a j, j)              (along T2's rows: one shift per output row j)
// which is Q at (x0 + p + a r, y0 + r), p = i + a j, r = j + b p: the map's turn by phi.
// Q is extended beyond its edges by repeating its last pixels.

#include <cstdint>

#include "imaging/RotateGeometry.h"

struct SharpPlan {
  std::int32_t width = 0, height = 0;  // of Q
  std::int64_t originX = 0, originY = 0;  // source pixel of Q(0, 0)
  int stepXu = 1, stepXv = 0;             // source step for one x of Q
  int stepYu = 0, stepYv = 1;             // source step for one y of Q
  double x0 = 0, y0 = 0;                  // Q position of output (0, 0)
  double a = 0, b = 0;

  // The source pixel that Q(x, y) is, x and y inside Q.
  std::int64_t SourceU(std::int64_t x, std::int64_t y) const { return originX + x * stepXu + y * stepYu; }
  std::int64_t SourceV(std::int64_t x, std::int64_t y) const { return originY + x * stepXv + y * stepYv; }
};

SharpPlan PlanSharp(const RotationGeometry& geometry);

// The interpolation's reach: a position between pixels n and n + 1 takes pixels n - 5 to n + 6.
constexpr int kSharpTaps = 12;
constexpr int kSharpBefore = kSharpTaps / 2 - 1;

// The weights of pixels n - 5 ... n + 6 for a position n + t, 0 <= t < 1: a sinc windowed by a
// sinc six times as wide (Lanczos, a = 6), summing to 1. At t = 0 only pixel n counts.
void SharpWeights(double t, double weights[kSharpTaps]);

// True when the sharp interpolation would only copy pixels: the turn is a whole number of
// quarter turns and every output pixel falls on a source pixel. The bilinear engine renders
// those, exactly.
bool SharpIsACopy(const RotationGeometry& geometry);
