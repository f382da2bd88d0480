/*
 * Clips a span of screen pixels to the picture and tabulates the rendering index behind each one
 * left.
 */
#include "view/CanvasPick.h"

#include <algorithm>

AxisPick PickAxis(std::int64_t low, std::int64_t high, std::int64_t edge, std::int32_t length, std::int32_t zoomed) {
  AxisPick axis;
  if (length <= 0 || zoomed <= 0) return axis;
  const std::int64_t begin = std::max(low, edge);
  // Clipping keeps x - edge between 0 and zoomed - 1, so each index stays below length.
  const std::int64_t end = std::min(high, edge + zoomed);
  if (begin >= end) return axis;
  axis.first = begin;
  axis.picks.resize(static_cast<std::size_t>(end - begin));
  // Both factors stay below 2^31, so the product fits in 64 bits.
  for (std::int64_t x = begin; x < end; ++x)
    axis.picks[static_cast<std::size_t>(x - begin)] = static_cast<std::int32_t>((x - edge) * length / zoomed);
  return axis;
}
