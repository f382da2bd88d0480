#pragma once
// Conversions between the resolution a picture carries (dots per inch, 0 = none) and the
// units the file formats store. Each format rounds its own way; files written and read by
// the old program must keep giving the same numbers (72 dpi -> 2835 per metre -> 72.009).

#include <cstdint>

// Pixels per metre to dots per inch, formed in extended precision and rounded once.
float DpiFromPixelsPerMetre(std::uint32_t pixelsPerMetre);
// Dots per inch to whole pixels per metre, truncated after adding 0.5; 0 for no resolution,
// NaN or values below 0, and clamped to the 32-bit range.
std::uint32_t PixelsPerMetreFromDpi(float dpi);
// Dots per centimetre (JPEG density unit 2, TIFF unit 3) to dots per inch.
float DpiFromDotsPerCentimetre(double dotsPerCentimetre);
// The 16-bit JFIF density for a resolution: dpi rounded half up, clamped to 0..65535.
std::uint16_t JfifDensityFromDpi(float dpi);
