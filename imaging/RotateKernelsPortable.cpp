#include <cstring>

#include "imaging/detail/RotateKernels.h"

// Two channels share one 64-bit word, 32 bits apart. Along x every sum stays below 2^24 and
// along y below 2^32, so the halves never carry into each other, and the bytes come out exactly
// as channel by channel.

namespace {

constexpr std::uint64_t kLaneMask = 0x000000FF000000FFull;
constexpr std::uint64_t kWideLaneMask = 0x0000FFFF0000FFFFull;

inline std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// A 24-bit pixel as the word of its 32-bit copy (alpha 255).
inline std::uint32_t Word24(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | 0xFF000000u;
}

// Channels 0 and 2 of a pixel word (shift 0) or 1 and 3 (shift 8), one per 32-bit half.
inline std::uint64_t Spread(std::uint32_t word, int shift) {
  const std::uint64_t x = (word >> shift) & 0x00FF00FFu;
  return (x | (x << 16)) & kLaneMask;
}

// Along x: 8-bit lanes in, 8.8 lanes out.
inline std::uint64_t MixX2(std::uint64_t a, std::uint64_t b, std::uint64_t f) {
  return ((a * (65536 - f) + b * f + 0x0000008000000080ull) >> 8) & kWideLaneMask;
}

// Along y: 8.8 lanes in, 8-bit lanes out.
inline std::uint64_t MixY2(std::uint64_t r0, std::uint64_t r1, std::uint64_t f) {
  return ((r0 * (65536 - f) + r1 * f + 0x0080000000800000ull) >> 24) & kLaneMask;
}

inline std::uint32_t Gather(std::uint64_t lanes, int shift) {
  return static_cast<std::uint32_t>((lanes | (lanes >> 16)) & 0x00FF00FFu) << shift;
}

inline void MixWords(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::int64_t u,
                     std::int64_t v, std::uint8_t* out) {
  const std::uint64_t fx = static_cast<std::uint64_t>(u & 0xFFFF), fy = static_cast<std::uint64_t>(v & 0xFFFF);
  std::uint32_t result = 0;
  for (int shift : {0, 8}) {
    const std::uint64_t r0 = MixX2(Spread(a, shift), Spread(b, shift), fx);
    const std::uint64_t r1 = MixX2(Spread(c, shift), Spread(d, shift), fx);
    result |= Gather(MixY2(r0, r1, fy), shift);
  }
  std::memcpy(out, &result, 4);
}

template <int kPixelBytes>
void InteriorSpan(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du, std::int32_t dv,
                  std::int32_t count, std::uint8_t* out) {
  const std::uint8_t* const base = s.bottomRow;
  const std::ptrdiff_t rowStep = s.rowStep;
  for (std::int32_t k = 0; k < count; ++k, u += du, v += dv, out += 4) {
    const std::uint8_t* p00 = base + (v >> 16) * rowStep + (u >> 16) * kPixelBytes;
    const std::uint8_t* p01 = p00 + rowStep;
    if constexpr (kPixelBytes == 4)
      MixWords(Word(p00), Word(p00 + 4), Word(p01), Word(p01 + 4), u, v, out);
    else
      MixWords(Word24(p00), Word24(p00 + 3), Word24(p01), Word24(p01 + 3), u, v, out);
  }
}

}  // namespace

void RotateInteriorSpanPortable(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du,
                                std::int32_t dv, std::int32_t count, std::uint8_t* out) {
  InteriorSpan<4>(s, u, v, du, dv, count, out);
}

void RotateInteriorSpan24Portable(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du,
                                  std::int32_t dv, std::int32_t count, std::uint8_t* out) {
  InteriorSpan<3>(s, u, v, du, dv, count, out);
}
