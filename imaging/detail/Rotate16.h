#pragma once
// The engine at 16 bits a sample: the bilinear rule's positions and coverage, its blends
// rounded to 16 bits, and the sharp interpolation's passes in floating point.

#include <cstdint>
#include <vector>

#include "imaging/RotateGeometry.h"
#include "imaging/detail/RotateKernels.h"

// The 16-bit blends, each rounded, in 64-bit arithmetic.
inline std::uint64_t MixAlongX16(std::uint64_t a, std::uint64_t b, std::uint64_t fx) {
  return (a * (65536 - fx) + b * fx + 32768) >> 16;
}
inline std::uint64_t MixAlongY16(std::uint64_t r0, std::uint64_t r1, std::uint64_t fy) {
  return (r0 * (65536 - fy) + r1 * fy + 32768) >> 16;
}

// Output rows [first, end) of the bilinear rendering of a 16-bit source (a view of 6- or
// 8-byte pixels) into 8-byte pixels B, G, R, A: row first + k at out + k * rowStep, every byte
// written. One thread; callers share the rows among theirs.
void RenderRows16(const RotationGeometry& g, const SourceView& source, std::int32_t first, std::int32_t end,
                  std::uint8_t* out, std::ptrdiff_t rowStep);

// The source's samples, four a pixel (B, G, R, A), bottom row first, at the source's own depth:
// 0 to 255 for an 8-bit source, 0 to 65535 for a 16-bit one; alpha full where it has none.
// Empty when the source has no pixels. For the plain references.
std::vector<std::uint16_t> SamplesBottomUp(const Bitmap& source);
