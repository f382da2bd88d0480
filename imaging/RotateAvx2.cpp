// The interior loop in AVX2. Only the functions marked below use the instructions; the caller
// checks the processor first.
//
// Eight output pixels at a time. Their positions are computed side by side; the two source
// rows each pixel needs are read as 8-byte pairs (left and right neighbour), which is cheaper
// on current processors than gathering single pixels. At a turn of a few degrees, eight
// outputs mostly read eight neighbouring source pixels of one or two rows: those are read with
// a few whole loads per row instead, which more than halves the cost of such a group.
//
// Each channel is mixed in 16-bit lanes without changing a single result.
// - Along x, with d = b - a and f' = f - 32768 read as a signed 16-bit number,
//   (a (65536 - f) + b f + 128) >> 8 equals (a + b) 128 + ((d f' + 128) >> 8), and the rounded
//   high-half multiply of 128 d by f' is exactly (128 d f' + 2^14) >> 15, that last term.
// - Along y, with r f = hi 65536 + lo for each row's 8.8 value r, the floor of
//   (r0 (65536 - f) + r1 f) / 65536 is r0 - hi0 + hi1, less one where lo1 < lo0; adding 128 and
//   dropping 8 bits rounds it as (... + 2^23) >> 24 does.

#include <immintrin.h>

#include <cstdlib>

#include "imaging/detail/RotateKernels.h"

#define SPINDRA_AVX2 __attribute__((target("avx2")))
#define SPINDRA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

// 8-bit values a and b in 16-bit lanes, fraction f - 32768 in `fs`: the 8.8 mix along x.
SPINDRA_AVX2 inline __m256i MixX(__m256i a, __m256i b, __m256i fs) {
  const __m256i sum = _mm256_slli_epi16(_mm256_add_epi16(a, b), 7);
  const __m256i d = _mm256_slli_epi16(_mm256_sub_epi16(b, a), 7);
  return _mm256_add_epi16(sum, _mm256_mulhrs_epi16(d, fs));
}

// 8.8 values r0 and r1, fraction f: the rounded 8-bit mix along y.
SPINDRA_AVX2 inline __m256i MixY(__m256i r0, __m256i r1, __m256i f) {
  const __m256i lo0 = _mm256_mullo_epi16(r0, f), lo1 = _mm256_mullo_epi16(r1, f);
  const __m256i noBorrow = _mm256_cmpeq_epi16(_mm256_subs_epu16(lo0, lo1), _mm256_setzero_si256());
  const __m256i high = _mm256_add_epi16(_mm256_sub_epi16(r0, _mm256_mulhi_epu16(r0, f)), _mm256_mulhi_epu16(r1, f));
  const __m256i rounded = _mm256_sub_epi16(_mm256_add_epi16(high, _mm256_set1_epi16(127)), noBorrow);
  return _mm256_srli_epi16(rounded, 8);
}

// Two neighbour pairs: pixels first, first + 1 and second, second + 1 of a row.
SPINDRA_AVX2 inline __m128i LoadTwoPairs(const std::uint32_t* p, int first, int second) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + first)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + second)));
}

// The same pairs from 24-bit rows. Each pair of 6 bytes is read as the 8 bytes ending with it
// (the caller keeps a left neighbour inside the row, so no read leaves the block) and spread to
// B, G, R, 0 twice; the zero channel comes out zero and the caller's alpha replaces it.
SPINDRA_AVX2 inline __m128i LoadTwoPairs24(const std::uint8_t* p, int first, int second) {
  const __m128i spread = _mm_setr_epi8(2, 3, 4, -1, 5, 6, 7, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + first - 2)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + second - 2)));
  return _mm_shuffle_epi8(bytes, spread);
}

// Two neighbour pairs of a row of 32-bit (kWide) or 24-bit pixels; `first` and `second` count
// pixels in a 32-bit row and bytes in a 24-bit one.
template <bool kWide>
SPINDRA_AVX2 inline __m128i LoadPairs(const std::uint8_t* row, int first, int second) {
  if constexpr (kWide)
    return LoadTwoPairs(reinterpret_cast<const std::uint32_t*>(row), first, second);
  else
    return LoadTwoPairs24(row, first, second);
}

// Four output pixels from the pixel pairs at offsets idx[0..3] of rows `row0` and `row1`, with
// fractions fx - 32768 (in `fxs`) and fy already laid out as pixels 0, 1 | 2, 3. Result: 16-bit
// channels, pixels 0, 1 | 2, 3.
template <bool kWide>
SPINDRA_AVX2 inline __m256i MixFour(const std::uint8_t* row0, const std::uint8_t* row1, const int* idx, __m256i fxs,
                                    __m256i fy) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set_m128i(LoadPairs<kWide>(row0, idx[2], idx[3]), LoadPairs<kWide>(row0, idx[0], idx[1]));
  const __m256i bottom =
      _mm256_set_m128i(LoadPairs<kWide>(row1, idx[2], idx[3]), LoadPairs<kWide>(row1, idx[0], idx[1]));
  // After widening, each 128-bit half holds one pixel's left and right neighbour; regroup
  // them into all left neighbours and all right ones.
  const __m256i t0 = _mm256_unpacklo_epi8(top, zero), t1 = _mm256_unpackhi_epi8(top, zero);
  const __m256i b0 = _mm256_unpacklo_epi8(bottom, zero), b1 = _mm256_unpackhi_epi8(bottom, zero);
  const __m256i r0 = MixX(_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1), fxs);
  const __m256i r1 = MixX(_mm256_unpacklo_epi64(b0, b1), _mm256_unpackhi_epi64(b0, b1), fxs);
  return MixY(r0, r1, fy);
}

// Eight outputs whose left neighbours are the source pixels x0 .. x0 + 7 of one row pair, as a
// shallow turn has them for long runs: each row's nine pixels are read in whole loads, and their
// left and right neighbours come out of them already apart, in 16-bit lanes as pixels
// 0, 1 | 4, 5 (`left0`, `right0`) and 2, 3 | 6, 7 (`left1`, `right1`).
struct Neighbours {
  __m256i left0, left1, right0, right1;
};

SPINDRA_AVX2_INLINE Neighbours SideBySide32(const std::uint8_t* p) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4));
  return {_mm256_unpacklo_epi8(l, zero), _mm256_unpackhi_epi8(l, zero), _mm256_unpacklo_epi8(r, zero),
          _mm256_unpackhi_epi8(r, zero)};
}

// The spreading of two 24-bit pixels per 128-bit lane to B, G, R, 0 in 16-bit lanes, from the
// bytes at `a`, `b` of the low lane and `c`, `d` of the high one.
SPINDRA_AVX2_INLINE __m256i Spread24(char a, char b, char c, char d) {
  constexpr char z = -1;
  return _mm256_setr_epi8(a, z, a + 1, z, a + 2, z, z, z, b, z, b + 1, z, b + 2, z, z, z,  //
                          c, z, c + 1, z, c + 2, z, z, z, d, z, d + 1, z, d + 2, z, z, z);
}

// The low lane holds bytes 0..15 (pixels 0..4 and a byte), the high one bytes 11..26 (pixels 4..8
// from its byte 1): no byte past pixel 8 is read, which may be the last of the block.
SPINDRA_AVX2_INLINE Neighbours SideBySide24(const std::uint8_t* p) {
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 11)), 1);
  return {_mm256_shuffle_epi8(bytes, Spread24(0, 3, 1, 4)), _mm256_shuffle_epi8(bytes, Spread24(6, 9, 7, 10)),
          _mm256_shuffle_epi8(bytes, Spread24(3, 6, 4, 7)), _mm256_shuffle_epi8(bytes, Spread24(9, 12, 10, 13))};
}

template <bool kWide>
SPINDRA_AVX2_INLINE Neighbours SideBySide(const std::uint8_t* p) {
  if constexpr (kWide)
    return SideBySide32(p);
  else
    return SideBySide24(p);
}

// Lane by lane, `b` where the pixel's 32-bit lane of `mask` is set, else `a`.
SPINDRA_AVX2_INLINE Neighbours Choose(const Neighbours& a, const Neighbours& b, __m256i mask) {
  const __m256i mask0 = _mm256_unpacklo_epi32(mask, mask), mask1 = _mm256_unpackhi_epi32(mask, mask);
  return {_mm256_blendv_epi8(a.left0, b.left0, mask0), _mm256_blendv_epi8(a.left1, b.left1, mask1),
          _mm256_blendv_epi8(a.right0, b.right0, mask0), _mm256_blendv_epi8(a.right1, b.right1, mask1)};
}

// The eight outputs from their lower rows' neighbours `n0` and upper rows' `n1`, with per-pixel
// fractions fx - 32768 and fy twice in each 32-bit lane; packed in order.
SPINDRA_AVX2_INLINE __m256i MixSideBySide(const Neighbours& n0, const Neighbours& n1, __m256i fx2, __m256i fy2) {
  const __m256i fx0 = _mm256_unpacklo_epi32(fx2, fx2), fx1 = _mm256_unpackhi_epi32(fx2, fx2);
  const __m256i fy0 = _mm256_unpacklo_epi32(fy2, fy2), fy1 = _mm256_unpackhi_epi32(fy2, fy2);
  const __m256i mixed0 = MixY(MixX(n0.left0, n0.right0, fx0), MixX(n1.left0, n1.right0, fx0), fy0);
  const __m256i mixed1 = MixY(MixX(n0.left1, n0.right1, fx1), MixX(n1.left1, n1.right1, fx1), fy1);
  return _mm256_packus_epi16(mixed0, mixed1);
}

// Positions inside one chunk are kept relative to its first pixel, in 32 bits.
constexpr std::int32_t kChunk = 4096;
// How far ahead in a row source lines are asked for, in output pixels.
constexpr std::int32_t kAhead = 64;

// `offset` bytes from `base`, for a prefetch only: it may lie outside the source, where a
// prefetch does nothing, so it is not formed as a pointer into the block.
inline const char* Address(const std::uint8_t* base, std::ptrdiff_t offset) {
  return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(offset));
}

// The interior span from 32-bit (kWide) or 24-bit source pixels; with kSideBySide, groups of
// eight that lie side by side in one or two rows are read as such.
template <bool kWide, bool kSideBySide>
SPINDRA_AVX2 void RotateSpan(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du, std::int32_t dv,
                             std::int32_t count, std::uint8_t* out) {
  // A pair's offset in its row: pixels in a 32-bit row, bytes in a 24-bit one.
  const std::int32_t rowStep = static_cast<std::int32_t>(kWide ? s.rowStep / 4 : s.rowStep);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du));
  const __m256i laneV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv));
  const __m256i stepU = _mm256_set1_epi32(8 * du);
  const __m256i stepV = _mm256_set1_epi32(8 * dv);
  const __m256i rows = _mm256_set1_epi32(rowStep);
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i fraction = _mm256_set1_epi32(0xFFFF);
  const __m256i halfWay = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i firstFour = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i lastFour = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  alignas(32) int idx[8];

  while (count > 0) {
    const std::int32_t n = count < kChunk ? count : kChunk;
    const std::uint8_t* row0 = s.Pixel(u >> 16, v >> 16);
    const std::uint8_t* row1 = row0 + s.rowStep;
    __m256i offU = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(u & 0xFFFF)), laneU);
    __m256i offV = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(v & 0xFFFF)), laneV);
    // Lane 0's offsets, to see whether the eight lie side by side in one or two rows.
    std::int32_t firstU = static_cast<std::int32_t>(u & 0xFFFF), firstV = static_cast<std::int32_t>(v & 0xFFFF);
    std::int32_t k = 0;
    for (; k + 8 <= n; k += 8, firstU += 8 * du, firstV += 8 * dv) {
      const __m256i fx = _mm256_and_si256(offU, fraction);
      const __m256i fy = _mm256_and_si256(offV, fraction);
      const __m256i fx2 = _mm256_xor_si256(_mm256_or_si256(fx, _mm256_slli_epi32(fx, 16)), halfWay);
      const __m256i fy2 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
      if constexpr (kSideBySide) {
        // Steps along x are at most one pixel, so seven whole pixels from lane 0 to lane 7 mean one
        // at each step. Rows change by at most one at a step too: the eight then lie in one row
        // (the same at both ends) or in two, `low` and the one above, where a turn of a few
        // degrees has them most of the time.
        const std::int32_t x0 = firstU >> 16, y0 = firstV >> 16, y7 = (firstV + 7 * dv) >> 16;
        if (((firstU + 7 * du) >> 16) - x0 == 7 && std::abs(y7 - y0) <= 1) {
          const std::int32_t low = y0 < y7 ? y0 : y7;
          const std::uint8_t* p = row0 + low * s.rowStep + x0 * (kWide ? 4 : 3);
          const Neighbours lower = SideBySide<kWide>(p), upper = SideBySide<kWide>(p + s.rowStep);
          __m256i mixed;
          if (y0 == y7) {
            mixed = MixSideBySide(lower, upper, fx2, fy2);
          } else {
            // Pixels of the upper row take that row and the next. A row change is where the
            // reads reach source lines no earlier output row has read; those of the one a few
            // groups on are asked for now, so that they come from memory in time.
            const std::int32_t aheadU = firstU + kAhead * du, aheadV = firstV + kAhead * dv;
            _mm_prefetch(Address(row0, ((aheadV >> 16) + 2) * s.rowStep + (aheadU >> 16) * (kWide ? 4 : 3)), _MM_HINT_T0);
            const Neighbours top = SideBySide<kWide>(p + 2 * s.rowStep);
            const __m256i inUpper = _mm256_cmpeq_epi32(_mm256_srai_epi32(offV, 16), _mm256_set1_epi32(low + 1));
            mixed = MixSideBySide(Choose(lower, upper, inUpper), Choose(upper, top, inUpper), fx2, fy2);
          }
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), kWide ? mixed : _mm256_or_si256(mixed, opaque));
          offU = _mm256_add_epi32(offU, stepU);
          offV = _mm256_add_epi32(offV, stepV);
          continue;
        }
      }
      const __m256i column = _mm256_srai_epi32(offU, 16);
      const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(offV, 16), rows),
                                             kWide ? column : _mm256_mullo_epi32(column, three));
      _mm256_store_si256(reinterpret_cast<__m256i*>(idx), index);
      const __m256i first = MixFour<kWide>(row0, row1, idx, _mm256_permutevar8x32_epi32(fx2, firstFour),
                                           _mm256_permutevar8x32_epi32(fy2, firstFour));
      const __m256i second = MixFour<kWide>(row0, row1, idx + 4, _mm256_permutevar8x32_epi32(fx2, lastFour),
                                            _mm256_permutevar8x32_epi32(fy2, lastFour));
      // Packing gives pixels 0 1 4 5 | 2 3 6 7.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), kWide ? packed : _mm256_or_si256(packed, opaque));
      offU = _mm256_add_epi32(offU, stepU);
      offV = _mm256_add_epi32(offV, stepV);
    }
    if (k < n) {
      const std::int64_t restU = u + std::int64_t{k} * du, restV = v + std::int64_t{k} * dv;
      if constexpr (kWide)
        RotateInteriorSpanPortable(s, restU, restV, du, dv, n - k, out + 4 * k);
      else
        RotateInteriorSpan24Portable(s, restU, restV, du, dv, n - k, out + 4 * k);
    }
    out += 4 * static_cast<std::ptrdiff_t>(n);
    u += std::int64_t{n} * du;
    v += std::int64_t{n} * dv;
    count -= n;
  }
}

}  // namespace

namespace {

// Eight outputs lie in at most two rows only where seven steps cross at most one (turns within
// about 8 degrees of level or of a half turn, where the loop finds no runs side by side). Elsewhere the loop does not look for them: a group
// that could go either way costs more in wrong guesses than the few side by side save.
template <bool kWide>
SPINDRA_AVX2 void RotateInterior(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du, std::int32_t dv,
                                 std::int32_t count, std::uint8_t* out) {
  if (7 * std::abs(dv) < 65536)
    RotateSpan<kWide, true>(s, u, v, du, dv, count, out);
  else
    RotateSpan<kWide, false>(s, u, v, du, dv, count, out);
}

}  // namespace

SPINDRA_AVX2 void RotateInteriorSpanAvx2(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du,
                                         std::int32_t dv, std::int32_t count, std::uint8_t* out) {
  RotateInterior<true>(s, u, v, du, dv, count, out);
}

SPINDRA_AVX2 void RotateInteriorSpan24Avx2(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du,
                                           std::int32_t dv, std::int32_t count, std::uint8_t* out) {
  RotateInterior<false>(s, u, v, du, dv, count, out);
}
