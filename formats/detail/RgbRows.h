#pragma once
// Picture rows in the byte order PNG and TIFF files keep: R, G, B, and A when asked.

#include <cstdint>

#include "platform/Bitmap.h"

// The picture's row `fromTop` (0 = top row) of any depth as width x 3 bytes R, G, B, or with
// `alpha` width x 4 bytes R, G, B, A (a bitmap without alpha gives 255).
void RgbRowFromTop(const Bitmap& bitmap, std::int32_t fromTop, bool alpha, std::uint8_t* out);
