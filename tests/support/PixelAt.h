#pragma once
// Reading one pixel of a bitmap, the same way in every test.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

// B, G, R, A of one pixel; alpha is 255 for depths without one.
using Bgra = std::array<int, 4>;

// Which end of the picture a row number counts from (the memory order does not matter).
enum class Rows { FromTop, FromBottom };

// The pixel at column x of row y, of a bitmap of any depth.
inline Bgra PixelAt(const Bitmap& bitmap, int x, int y, Rows rows) {
  const int fromBottom = rows == Rows::FromBottom ? y : bitmap.height - 1 - y;
  const std::int32_t memoryRow = bitmap.topDown ? bitmap.height - 1 - fromBottom : fromBottom;
  const std::uint8_t* p = nullptr;
  std::vector<std::uint8_t> converted;
  if (bitmap.format == kBgra8) {
    p = bitmap.MemoryRow(memoryRow) + 4 * static_cast<std::size_t>(x);
  } else {
    converted.resize(4 * static_cast<std::size_t>(bitmap.width));
    ConvertRowTo32(bitmap, memoryRow, converted.data());
    p = converted.data() + 4 * static_cast<std::size_t>(x);
  }
  return {p[0], p[1], p[2], p[3]};
}

// A pixel as the word 0xAARRGGBB that 32-bit memory holds.
inline std::uint32_t Word(const Bgra& pixel) {
  return static_cast<std::uint32_t>(pixel[0]) | (static_cast<std::uint32_t>(pixel[1]) << 8) |
         (static_cast<std::uint32_t>(pixel[2]) << 16) | (static_cast<std::uint32_t>(pixel[3]) << 24);
}
