/*
 * Composites rows one pixel at a time in integer arithmetic, each channel going through the same
 * rounded-down mix; the AVX2 rows hand their leftover pixels to these loops.
 */
#include "imaging/detail/BlendKernels.h"

namespace {

inline std::uint8_t Blend(std::uint32_t destination, std::uint32_t source, std::uint32_t alpha) {
  return static_cast<std::uint8_t>(DivideBy255ByMultiply(destination * (255 - alpha) + source * alpha));
}

}  // namespace

void BlendRow32Portable(std::uint8_t* d, const std::uint8_t* s, std::int32_t count) {
  for (std::int32_t x = 0; x < count; ++x, d += 4, s += 4) {
    const std::uint32_t a = s[3];
    d[0] = Blend(d[0], s[0], a);
    d[1] = Blend(d[1], s[1], a);
    d[2] = Blend(d[2], s[2], a);
    // Alpha is mixed like a colour, with itself as weight: 128 over 255 gives 48769 / 255 = 191.
    d[3] = Blend(d[3], a, a);
  }
}

void BlendRow24Portable(std::uint8_t* d, const std::uint8_t* s, std::int32_t count) {
  for (std::int32_t x = 0; x < count; ++x, d += 3, s += 4) {
    const std::uint32_t a = s[3];
    d[0] = Blend(d[0], s[0], a);
    d[1] = Blend(d[1], s[1], a);
    d[2] = Blend(d[2], s[2], a);
  }
}
