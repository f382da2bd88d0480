#pragma once
// The set-up shared by both forms of the engine: output size, the integer turn factors and the
// fixed-point start position and steps.
//
// Positions are 16.16 fixed point. They are kept in 64 bits: for pictures wider or taller than
// 32767 pixels the covered positions no longer fit in 32, and 32-bit positions would wrap and
// sample the wrong pixels. Wherever 32 bits suffice the values are the same.

#include <cstdint>

#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"

struct RotationGeometry {
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  std::int32_t outputWidth = 0, outputHeight = 0;
  std::int32_t kc = 0, ks = 0;  // cos and sin of the angle times 256, truncated
  std::int64_t u0 = 0, v0 = 0;  // source position of output column 0, row 0

  std::int64_t ColumnStepU() const { return std::int64_t{kc} * 256; }
  std::int64_t ColumnStepV() const { return -std::int64_t{ks} * 256; }
  std::int64_t RowStepU() const { return std::int64_t{ks} * 256; }
  std::int64_t RowStepV() const { return std::int64_t{kc} * 256; }
  // Position of output column 0 in row j.
  std::int64_t RowStartU(std::int32_t j) const { return u0 + j * RowStepU(); }
  std::int64_t RowStartV(std::int32_t j) const { return v0 + j * RowStepV(); }
};

struct OutputSize {
  std::int32_t width = 0, height = 0;
};

// The largest output with the source's aspect ratio (each side rounded down, or one pixel longer
// where that still fits; at least 1 x 1) whose every pixel the engine covers, for the integer
// factors kc and ks the engine turns by and its rule that a pixel is covered when its sample
// position lies in 0 <= u < W, 0 <= v < H. A covered pixel is interpolated from source pixels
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
