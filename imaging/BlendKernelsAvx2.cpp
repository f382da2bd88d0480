// AVX2 forms of the composite rows; the caller checks the processor first.

#include <immintrin.h>

#include <cstring>

#include "imaging/detail/BlendKernels.h"

#define SPINDRA_AVX2 __attribute__((target("avx2")))

namespace {

// Eight pixels: every byte of `d` mixed with `s` by the alpha bytes of `s`.
SPINDRA_AVX2 inline __m256i Blend8(__m256i d, __m256i s) {
  // The shuffle stays inside each 128-bit half, so the same indices stand in both; they copy each
  // pixel's alpha over its four bytes.
  const __m256i alphaOfPixel = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                                3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
  const __m256i zero = _mm256_setzero_si256();
  // Divides by 255 as a multiply by 0x8081 and a shift right by 23: the high-half multiply drops
  // 16 bits, the shift below 7 more. Destination 200 and source 100 at alpha 128 sum to 200 * 127
  // + 100 * 128 = 38200; the high half is 19175, and 19175 >> 7 = 149, which is 38200 / 255
  // rounded down.
  const __m256i magic = _mm256_set1_epi16(static_cast<short>(0x8081));
  const __m256i a = _mm256_shuffle_epi8(s, alphaOfPixel);
  const __m256i inverse = _mm256_xor_si256(a, _mm256_set1_epi8(static_cast<char>(0xFF)));
  // The weights add up to 255, so a sum is at most 255 * 255 = 65025 and fits an unsigned 16-bit
  // lane.
  const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(inverse, zero)),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(a, zero)));
  const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(inverse, zero)),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(a, zero)));
  const __m256i qlo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, magic), 7);
  const __m256i qhi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, magic), 7);
  // Unpacking and packing both work per 128-bit half, so the pixels come back in order.
  return _mm256_packus_epi16(qlo, qhi);
}

// Stores 12 bytes, not 16: the upper four are zeros from `narrow` and would wipe out destination
// pixels not blended yet.
SPINDRA_AVX2 inline void Store12(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const int last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  std::memcpy(p + 8, &last, 4);
}

}  // namespace

SPINDRA_AVX2 void BlendRow32Avx2(std::uint8_t* d, const std::uint8_t* s, std::int32_t count) {
  std::int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i* dp = reinterpret_cast<__m256i*>(d + 4 * static_cast<std::size_t>(x));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * static_cast<std::size_t>(x)));
    _mm256_storeu_si256(dp, Blend8(_mm256_loadu_si256(dp), sv));
  }
  BlendRow32Portable(d + 4 * static_cast<std::size_t>(x), s + 4 * static_cast<std::size_t>(x), count - x);
}

SPINDRA_AVX2 void BlendRow24Avx2(std::uint8_t* d, const std::uint8_t* s, std::int32_t count) {
  const __m256i widen = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::int32_t x = 0;
  // Each step reads 28 destination bytes (two loads of 16, 12 apart) and writes exactly 24.
  for (; x + 10 <= count; x += 8) {
    std::uint8_t* dp = d + 3 * static_cast<std::size_t>(x);
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + 12));
    // Each half gets its own four pixels because the shuffle cannot cross halves. The zero in the
    // alpha place is mixed too, then dropped by `narrow`.
    const __m256i dv = _mm256_shuffle_epi8(_mm256_set_m128i(d1, d0), widen);
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * static_cast<std::size_t>(x)));
    const __m256i r = _mm256_shuffle_epi8(Blend8(dv, sv), narrow);
    Store12(dp, _mm256_castsi256_si128(r));
    Store12(dp + 12, _mm256_extracti128_si256(r, 1));
  }
  // At most 9 pixels are left; they span 27 bytes, one fewer than a step reads.
  BlendRow24Portable(d + 3 * static_cast<std::size_t>(x), s + 4 * static_cast<std::size_t>(x), count - x);
}
