/*
 * Chooses and applies the filter of one PNG row. FilterPngRow takes the sum of the unfiltered row
 * as the mark to beat, then runs the kernel of each type the mask allows and passes it the
 * smallest sum so far as its limit. Kernels read only the raw rows, never filtered bytes, and
 * write to `out` or `scratch`, whichever does not hold the best attempt. The winner ends up in
 * `out` behind its type byte. Nothing is kept between calls, so threads need only buffers of their
 * own.
 */
#include "formats/detail/PngFilter.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The kernels are written as plain loops over independent bytes so that the compiler turns
// them into vector code; each returns the sum of magnitudes, and stops early (with a partial
// sum already above `limit`) once the filter cannot win. A partial sum can never win either,
// so the choice is the one a full sum would give.

namespace {

// The sum is compared with the limit once per this many bytes, which keeps the early exit out of
// the inner loops.
constexpr std::size_t kBlock = 1024;

// The distance from zero of the byte read as signed: 127 gives 127, 128 gives 128, and 255, which
// stands for -1, gives 1.
inline unsigned Magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

std::size_t SumOf(const std::uint8_t* bytes, std::size_t size) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += Magnitude(bytes[i]);
  return sum;
}

// out[i] = row[i] - row[i - bpp] (0 to the left of the row).
std::size_t Sub(const std::uint8_t* row, std::size_t size, std::size_t bpp, std::uint8_t* out, std::size_t limit) {
  // The first pixel has no left neighbour and is copied as it is, so a row must hold at least one
  // whole pixel.
  std::memcpy(out, row, bpp);
  std::size_t sum = SumOf(out, bpp);
  for (std::size_t start = bpp; start < size; start += kBlock) {
    const std::size_t end = start + kBlock < size ? start + kBlock : size;
    // Differences wrap modulo 256: 3 - 5 is stored as 254 and counts as 2 in the sum.
    for (std::size_t i = start; i < end; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
    sum += SumOf(out + start, end - start);
    if (sum > limit) break;
  }
  return sum;
}

std::size_t Up(const std::uint8_t* row, const std::uint8_t* above, std::size_t size, std::uint8_t* out,
               std::size_t limit) {
  std::size_t sum = 0;
  for (std::size_t start = 0; start < size; start += kBlock) {
    const std::size_t end = start + kBlock < size ? start + kBlock : size;
    for (std::size_t i = start; i < end; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    sum += SumOf(out + start, end - start);
    if (sum > limit) break;
  }
  return sum;
}

std::size_t Average(const std::uint8_t* row, const std::uint8_t* above, std::size_t size, std::size_t bpp,
                    std::uint8_t* out, std::size_t limit) {
  // To the left of the row counts as 0, which leaves half of the byte above as the average.
  for (std::size_t i = 0; i < bpp; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i] / 2);
  std::size_t sum = SumOf(out, bpp);
  for (std::size_t start = bpp; start < size; start += kBlock) {
    const std::size_t end = start + kBlock < size ? start + kBlock : size;
    // The two neighbours are added as unsigned, because 255 + 254 = 509 must halve to 254; an
    // eight-bit sum would wrap to 253 and give 126.
    for (std::size_t i = start; i < end; ++i)
      out[i] = static_cast<std::uint8_t>(row[i] - ((unsigned{above[i]} + row[i - bpp]) >> 1));
    sum += SumOf(out + start, end - start);
    if (sum > limit) break;
  }
  return sum;
}

// With the estimate a + b - c, `p` is its distance from a, `q` from b and p + q from c; the
// nearest wins, ties going to a, then b. For a = 10, b = 20, c = 12 the distances are 8, 2 and 6,
// so b is taken.
inline std::uint8_t PaethPredictor(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = p < 0 ? -p : p;
  const int pb = q < 0 ? -q : q;
  const int pc = p + q < 0 ? -(p + q) : p + q;
  return static_cast<std::uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c);
}

#ifdef __SSE2__
// The predictor of eight bytes at once, in 16-bit lanes.
inline __m128i PaethPredictor8(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
  const __m128i s = _mm_add_epi16(p, q);
  // SSE2 has no 16-bit absolute value, so the larger of x and -x is used; the values stay within
  // -510..510 and cannot overflow a lane.
  const __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(zero, p));
  const __m128i pb = _mm_max_epi16(q, _mm_sub_epi16(zero, q));
  const __m128i pc = _mm_max_epi16(s, _mm_sub_epi16(zero, s));
  // Lanes are all ones where a loses. `notB` chooses between b and c and counts only in those
  // lanes, which keeps the scalar order of ties.
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}
#endif

// out[i] = row[i] - predictor, for bpp <= start <= i < end.
void PaethSpan(const std::uint8_t* row, const std::uint8_t* above, std::size_t bpp, std::uint8_t* out,
               std::size_t start, std::size_t end) {
  std::size_t i = start;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  for (; i + 16 <= end; i += 16) {
    const __m128i a = load(row + i - bpp), b = load(above + i), c = load(above + i - bpp);
    const __m128i low = PaethPredictor8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = PaethPredictor8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    // Each predictor is one of its input bytes, so packing with saturation changes nothing.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(load(row + i), _mm_packus_epi16(low, high)));
  }
#endif
  // Takes the last bytes, fewer than 16, or the whole span without SSE2.
  for (; i < end; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
}

std::size_t Paeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t size, std::size_t bpp,
                  std::uint8_t* out, std::size_t limit) {
  // With a and c both 0 the predictor always comes out as b, the byte above.
  for (std::size_t i = 0; i < bpp; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  std::size_t sum = SumOf(out, bpp);
  for (std::size_t start = bpp; start < size; start += kBlock) {
    const std::size_t end = start + kBlock < size ? start + kBlock : size;
    PaethSpan(row, above, bpp, out, start, end);
    sum += SumOf(out + start, end - start);
    if (sum > limit) break;
  }
  return sum;
}

}  // namespace

unsigned PngFiltersFor(std::uint32_t width, std::uint32_t height) {
  // Bit 0 is never cleared: one row leaves 0x03, one column 0x05, and a single pixel 0x01.
  unsigned filters = kAllPngFilters;
  if (height == 1) filters &= ~((1u << 2) | (1u << 3) | (1u << 4));  // nothing above to use
  if (width == 1) filters &= ~((1u << 1) | (1u << 3) | (1u << 4));   // nothing to the left
  return filters;
}

void FilterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t size, int pixelBytes,
                  unsigned filters, std::uint8_t* out, std::uint8_t* scratch) {
  const std::size_t bpp = static_cast<std::size_t>(pixelBytes);
  // Two rows take turns: the best so far, and the one being tried. `best` null is the row
  // unfiltered.
  std::uint8_t* rows[2] = {out, scratch};
  const std::uint8_t* best = nullptr;
  int bestType = 0;
  int trying = 0;
  // The unfiltered row competes whatever the mask says; bit 0 is not looked at.
  std::size_t least = SumOf(row, size);

  for (int type = 1; type <= 4; ++type) {
    if ((filters & (1u << type)) == 0) continue;
    std::uint8_t* attempt = rows[trying] + 1;
    std::size_t sum = 0;
    if (type == 1) sum = Sub(row, size, bpp, attempt, least);
    if (type == 2) sum = Up(row, above, size, attempt, least);
    if (type == 3) sum = Average(row, above, size, bpp, attempt, least);
    if (type == 4) sum = Paeth(row, above, size, bpp, attempt, least);
    // Strictly less, so the earlier type keeps a tie and a kernel that stopped early is never
    // taken.
    if (sum < least) {
      least = sum;
      best = attempt;
      bestType = type;
      // The next attempt goes to the other buffer; after a loss the same one is simply
      // overwritten.
      trying = 1 - trying;
    }
  }
  out[0] = static_cast<std::uint8_t>(bestType);
  // A winner already in `out` needs no copy.
  if (best == nullptr)
    std::memcpy(out + 1, row, size);
  else if (best != out + 1)
    std::memcpy(out + 1, best, size);
}
