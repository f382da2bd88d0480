#pragma once
// Picture rows in the byte order PNG and TIFF files keep: R, G, B, and A when asked.

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

// `count` pixels of four bytes with the first and third swapped: B, G, R, A to R, G, B, A and
// back. `in` and `out` do not overlap.
void SwapRedAndBlue32(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// The picture's row `fromTop` (0 = top row) of any depth as width x 3 bytes R, G, B, or with
// `alpha` width x 4 bytes R, G, B, A (a bitmap without alpha gives 255).
void RgbRowFromTop(const Bitmap& bitmap, std::int32_t fromTop, bool alpha, std::uint8_t* out);
