// The sharp interpolation's inner loop in AVX2: two neighbouring outputs share their weights
// and their pairs lie side by side, so one 256-bit multiply-add sums two taps of both. The
// integer sums are those of the portable form, word for word. Only the function marked below
// uses the instructions; the caller checks the processor first.

#include <immintrin.h>

#include "imaging/detail/SharpKernels.h"

#define SPINDRA_AVX2 __attribute__((target("avx2")))

namespace {

constexpr int kPairs = kSharpTaps / 2;

// Outputs n and n + 1: the first in the low half, the second in the high half, as 32-bit sums
// already rounded and shifted.
SPINDRA_AVX2 inline __m256i TwoSums(const SharpPair* line, const __m256i* weights) {
  __m256i acc = _mm256_setzero_si256();
  for (int p = 0; p < kPairs; ++p)
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 2 * p)),
                                                  weights[p]));
  return _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_set1_epi32(1 << (kSharpFractionBits - 1))),
                           kSharpFractionBits);
}

}  // namespace

SPINDRA_AVX2 void SharpRunAvx2(const SharpPair* line, const SharpPairWeights& w, std::int32_t count,
                               std::uint64_t* out) {
  __m256i weights[kPairs];
  for (int p = 0; p < kPairs; ++p)
    weights[p] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(w.w[p])));
  std::int32_t n = 0;
  for (; n + 4 <= count; n += 4) {
    // Lanes (n, n + 2 | n + 1, n + 3) once packed; the permute puts them in order.
    const __m256i packed = _mm256_packs_epi32(TwoSums(line + n, weights), TwoSums(line + n + 2, weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  if (n < count) SharpRunPortable(line + n, w, count - n, out + n);
}
