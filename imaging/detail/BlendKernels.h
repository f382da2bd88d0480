#pragma once
// Row kernels of AlphaBlendOnto, in portable and AVX2 forms with the same bytes.
//
// Each byte becomes (destination * (255 - a) + source * a) / 255, rounded down. The vector form
// divides by 255 as a multiply by 0x8081 and a shift by 23, which gives the same quotient for
// every numerator up to 65535 (the largest one here is 255 * 255); a test checks all of them.
// The portable form does the same in a loop the compiler can vectorise.

#include <cstdint>

// `count` 32-bit source pixels onto as many 32-bit destination pixels, all four bytes.
void BlendRow32Portable(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
void BlendRow32Avx2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
// The same onto 24-bit destination pixels, three bytes each; nothing past the last is touched.
void BlendRow24Portable(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
void BlendRow24Avx2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);

inline std::uint8_t BlendByte(std::uint32_t destination, std::uint32_t source, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((destination * (255 - alpha) + source * alpha) / 255);
}

// The quotient x / 255 for 0 <= x <= 65535, as the kernels compute it.
inline std::uint32_t DivideBy255ByMultiply(std::uint32_t x) { return (x * 0x8081u) >> 23; }
