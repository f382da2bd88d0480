#pragma once
// One row of 32-bit pixels laid over another, in place, with the very bytes AlphaBlendOnto
// gives (imaging/BitmapOps.h), for code that composes row by row, such as the canvas.

#include <cstdint>

// `count` 32-bit pixels of `source` over as many 32-bit pixels of `destination`, all four
// bytes: (destination * (255 - a) + source * a) / 255, rounded down.
void BlendRow32(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
// The same over `count` 24-bit pixels of `destination` (B, G, R), which stay 24-bit.
void BlendRow24(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
