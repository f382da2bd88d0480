#pragma once
// Picture rows in the byte order PNG and TIFF files keep: R, G, B, and A when asked.

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

// `count` pixels of four bytes with the first and third swapped: B, G, R, A to R, G, B, A and
// back. `in` and `out` do not overlap.
void SwapRedAndBlue32(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// `width` pixels of `format` at `in` as width x 3 bytes R, G, B, or with `alpha` width x 4
// bytes R, G, B, A (a format without alpha gives 255).
void RgbRow(const std::uint8_t* in, SampleFormat format, std::size_t width, bool alpha, std::uint8_t* out);
