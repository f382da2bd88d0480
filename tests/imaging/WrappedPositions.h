#pragma once
// The original engine kept its source positions in 32 bits, which wrap for pictures wider or
// taller than 32767 pixels. The tests' own account of where such positions would read, beside
// the 64-bit ones the engine keeps.

#include <cstdint>

#include "imaging/RotateGeometry.h"

// The source pixel along one axis a 16.16 position reads, or -1 outside [0, length).
inline std::int64_t PixelRead(std::int64_t position, std::int32_t length) {
  return position >= 0 && position < (std::int64_t{length} << 16) ? position >> 16 : -1;
}

inline std::int64_t Wrapped32(std::int64_t position) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(position & 0xFFFFFFFF));
}

// How many output pixels of `g` would read another source pixel (or none, or one where there
// is none) with 32-bit positions. The low 16 bits, the weights, survive the wrap unchanged.
inline std::int64_t PixelsMisreadWith32BitPositions(const RotationGeometry& g) {
  std::int64_t misread = 0;
  for (std::int32_t j = 0; j < g.outputHeight; ++j) {
    for (std::int32_t i = 0; i < g.outputWidth; ++i) {
      const std::int64_t u = g.RowStartU(j) + i * g.ColumnStepU(), v = g.RowStartV(j) + i * g.ColumnStepV();
      if (PixelRead(u, g.sourceWidth) != PixelRead(Wrapped32(u), g.sourceWidth) ||
          PixelRead(v, g.sourceHeight) != PixelRead(Wrapped32(v), g.sourceHeight))
        ++misread;
    }
  }
  return misread;
}
