/*
 * Converts between dots per inch and the metric or whole-number densities, rounding and capping
 * the integer results.
 */
#include "formats/detail/Resolution.h"

#include <cmath>

float DpiFromPixelsPerMetre(std::uint32_t pixelsPerMetre) {
  const long double wide = static_cast<long double>(static_cast<std::uint64_t>(pixelsPerMetre));
  return static_cast<float>(wide * 2.54 * 0.01);
}

std::uint32_t PixelsPerMetreFromDpi(float dpi) {
  // Negated so that NaN gives 0 too, like zero and negatives.
  if (!(dpi > 0)) return 0;
  // Adding 0.5 makes the truncating cast round: 300 dpi gives 11811.52, stored as 11811.
  const long double value = static_cast<long double>(dpi) * 100 * 0.39370078740157477 + 0.5;
  // Converting a floating value that does not fit the integer type is undefined.
  if (value >= 4294967295.0L) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(value);
}

float DpiFromDotsPerCentimetre(double dotsPerCentimetre) {
  return static_cast<float>(dotsPerCentimetre * 2.54);
}

std::uint16_t JfifDensityFromDpi(float dpi) {
  if (!(dpi > 0)) return 0;
  const double value = static_cast<double>(dpi) + 0.5;
  // Capped before the 16-bit cast: 70000 dpi gives 65535.
  if (value >= 65535.0) return 65535;
  return static_cast<std::uint16_t>(value);
}
