#include "imaging/BlendKernels.h"

void BlendRow32Portable(std::uint8_t* d, const std::uint8_t* s, std::int32_t count) {
  for (std::int32_t x = 0; x < count; ++x, d += 4, s += 4) {
    const std::uint32_t a = s[3];
    for (int c = 0; c < 4; ++c) d[c] = BlendByte(d[c], s[c], a);
  }
}

void BlendRow24Portable(std::uint8_t* d, const std::uint8_t* s, std::int32_t count) {
  for (std::int32_t x = 0; x < count; ++x, d += 3, s += 4) {
    const std::uint32_t a = s[3];
    for (int c = 0; c < 3; ++c) d[c] = BlendByte(d[c], s[c], a);
  }
}
