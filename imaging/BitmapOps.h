#pragma once
// Whole-bitmap operations shared by the canvas, the save flow and the GIF export.

#include <cstdint>

#include "platform/Bitmap.h"

// The 32-bit words of the backdrop (bytes B, G, R, 255): a solid colour, and the checkerboard's
// 8 x 8 squares, white where bit 3 of the column equals bit 3 of the row counted from the
// bottom (`rowFromBottom`), silver elsewhere.
inline std::uint32_t OpaqueWord(ColorRef color) {
  return ColorBlue(color) | (std::uint32_t{ColorGreen(color)} << 8) | (std::uint32_t{ColorRed(color)} << 16) | 0xFF000000u;
}
inline std::uint32_t CheckerWord(std::int32_t column, std::int32_t rowFromBottom) {
  return ((column >> 3) & 1) == ((rowFromBottom >> 3) & 1) ? 0xFFFFFFFFu : 0xFFC0C0C0u;
}

// The backdrop of a rendering: 24 bits of `backgroundColor`, or, when it is kNoColor, a 32-bit
// opaque checkerboard of 8 x 8 squares (white at the bottom-left). Null when it cannot be made.
BitmapPtr CreateBackgroundBitmap(std::int32_t width, std::int32_t height, ColorRef backgroundColor);
// 32 bits, every pixel `color` with alpha 255.
BitmapPtr CreateSolidBitmap(std::int32_t width, std::int32_t height, ColorRef color);
// Composites a 32-bit `source` onto a 32- or 24-bit `destination` of the same size, in place.
// False (destination untouched) for any other pair of depths.
[[nodiscard]] bool AlphaBlendOnto(Bitmap& destination, const Bitmap& source);
// True when no pixel has alpha below 255 (always for 24 bits and fewer); looked at on up to
// `threads` threads.
[[nodiscard]] bool IsFullyOpaque(const Bitmap& bitmap, int threads = 1);
// A new bitmap with the same layout and pixels, or null.
BitmapPtr CopyBitmap(const Bitmap& bitmap);
