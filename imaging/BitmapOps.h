#pragma once
// Whole-bitmap operations shared by the canvas, the save flow and the GIF export.

#include <cstdint>

#include "platform/Bitmap.h"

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
