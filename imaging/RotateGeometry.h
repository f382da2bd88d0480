#pragma once
// The set-up every rendering shares: the output size, the map of the exact angle from output
// pixels to source positions, and the bilinear kernel's own fixed-point form of that map. The
// output size, Crop to Fit and which pixels are covered come from the fixed-point form, for
// every interpolation, so that all of them give the same size and the same covered area.
//
// Fixed-point positions are 16.16. They are kept in 64 bits: for pictures wider or taller than
// 32767 pixels the covered positions no longer fit in 32, and 32-bit positions would wrap and
// sample the wrong pixels.

#include <cstdint>

#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"

// The turn factors' unit: cos and sin of the angle times this, rounded, are the fixed-point
// steps from one output pixel to the next.
constexpr std::int32_t kTurnFactorOne = 65536;

// Output pixel (i, j) (column from the left, row from the bottom) takes the source at
// u = u0 + i * columnU + j * rowU, v = v0 + i * columnV + j * rowV, in source pixels whose
// centres are the integers.
struct AffineMap {
  double u0 = 0, v0 = 0;
  double columnU = 1, columnV = 0;
  double rowU = 0, rowV = 1;

  bool operator==(const AffineMap&) const = default;
};

struct RotationGeometry {
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  std::int32_t outputWidth = 0, outputHeight = 0;
  // The exact angle's map, in doubles: what every interpolation but the bilinear one samples.
  AffineMap exact;
  // The bilinear kernel's own: kc = lround(cos * 65536), ks = lround(sin * 65536), and the
  // 16.16 source position of output column 0, row 0.
  std::int32_t kc = kTurnFactorOne, ks = 0;
  std::int64_t u0 = 0, v0 = 0;

  std::int64_t ColumnStepU() const { return kc; }
  std::int64_t ColumnStepV() const { return -std::int64_t{ks}; }
  std::int64_t RowStepU() const { return ks; }
  std::int64_t RowStepV() const { return kc; }
  // Position of output column 0 in row j.
  std::int64_t RowStartU(std::int32_t j) const { return u0 + j * RowStepU(); }
  std::int64_t RowStartV(std::int32_t j) const { return v0 + j * RowStepV(); }
  // 0 to 3 when the fixed-point steps are a whole number of quarter turns counter-clockwise;
  // -1 otherwise.
  int QuarterTurns() const;

  bool operator==(const RotationGeometry&) const = default;
};

struct OutputSize {
  std::int32_t width = 0, height = 0;
};

// The largest output with the source's aspect ratio (each side rounded down, or one pixel longer
// where that still fits; at least 1 x 1) whose every pixel the engine covers, for the turn
// factors kc and ks (in units of kTurnFactorOne) and the rule that a pixel is covered when its
// fixed-point sample position lies in 0 <= u < W, 0 <= v < H. A covered pixel is interpolated from source pixels
// alone, so an opaque source gives an output without a transparent or blended pixel.
OutputSize CropToFitSize(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t kc, std::int32_t ks);

// False for an angle that is not finite, an empty source or an output too large to exist.
// With CropToFit the output is CropToFitSize for the factors, and the start position is the
// usual one (output centre on source centre) moved, where that leaves a pixel at the near edge
// uncovered, by the least that covers it (under half a source pixel).
bool ComputeRotationGeometry(std::int32_t sourceWidth, std::int32_t sourceHeight, double angle, SizeRule rule,
                             RotationGeometry* geometry);

// True when the engine can read every pixel of `source`: a known depth, rows as long as the
// width needs, and all of them present.
bool IsReadableSource(const Bitmap& source);

// Half-open range [begin, end) of columns, clipped to a row of the output.
struct ColumnRange {
  std::int32_t begin = 0, end = 0;
  bool Empty() const { return begin >= end; }
};

// Columns i of [0, width) whose position start + i * step lies in [low, high).
ColumnRange ColumnsWithin(std::int64_t start, std::int64_t step, std::int64_t low, std::int64_t high,
                          std::int32_t width);

inline ColumnRange Intersect(ColumnRange a, ColumnRange b) {
  ColumnRange r{a.begin > b.begin ? a.begin : b.begin, a.end < b.end ? a.end : b.end};
  if (r.end < r.begin) r.end = r.begin;
  return r;
}

// The columns of output row j (from the bottom) that the source covers: those whose
// fixed-point position lies in 0 <= u < W, 0 <= v < H. Every interpolation renders these.
ColumnRange CoveredColumns(const RotationGeometry& geometry, std::int32_t j);
