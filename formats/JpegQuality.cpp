/*
 * Recovers a JPEG's quality and luma sampling from its header segments, without decoding the
 * picture. ReadJpegCoding walks the segments up to the first scan, gathering quantization tables
 * in natural order and the frame's sampling factors. The tables are then reduced to two numbers,
 * which are compared with those of the standard tables at rising qualities.
 */
#include "formats/detail/JpegQuality.h"

#include <algorithm>
#include <array>
#include <numeric>

// The quality is the one the photo tools report: the tables are measured by four of their
// entries and by their sum, and the first quality of the library's standard tables, scaled as
// it scales them, that they do not beat on both is the answer.

namespace {

using Table = std::array<unsigned, 64>;

constexpr Table kLuminance = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr Table kChrominance = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Where each coefficient of a DQT segment's zigzag order lies in the natural order.
constexpr std::array<int, 64> kNaturalOrder = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The library's table for `quality`, limited to baseline values.
Table Scaled(const Table& base, int quality) {
  // The quality must be at least 1, as it divides here. 50 gives a scale of 100, the table as it
  // stands; 25 gives 200, doubling it; 100 gives 0, and the clamp below then makes every entry 1.
  const unsigned scale = quality < 50 ? 5000u / static_cast<unsigned>(quality) : 200u - 2u * static_cast<unsigned>(quality);
  Table out{};
  for (std::size_t i = 0; i < 64; ++i) out[i] = std::min(255u, std::max(1u, (base[i] * scale + 50) / 100));
  return out;
}

unsigned Sum(const Table& t) { return std::accumulate(t.begin(), t.end(), 0u); }

struct Measure {
  unsigned probe = 0;  // the four (or, for grey, two) telling entries
  unsigned sum = 0;
};

Measure MeasureOf(const Table* luma, const Table* chroma, unsigned extraSum) {
  Measure m;
  // Positions are in natural order: at quality 50 the standard tables give 10 + 121 + 17 + 99 =
  // 247, or 131 for grey.
  m.probe = (*luma)[2] + (*luma)[53] + (chroma != nullptr ? (*chroma)[0] + (*chroma)[63] : 0);
  m.sum = Sum(*luma) + (chroma != nullptr ? Sum(*chroma) : 0) + extraSum;
  return m;
}

int EstimateQuality(const Measure& tables, bool colour) {
  for (int quality = 1; quality <= 100; ++quality) {
    const Table luma = Scaled(kLuminance, quality);
    const Table chroma = Scaled(kChrominance, quality);
    const Measure standard = MeasureOf(&luma, colour ? &chroma : nullptr, 0);
    // Entries shrink as the quality grows, so the search goes from coarse to fine and stops once
    // either number reaches the standard's. Colour tables of all ones probe as 4, below the 6 of
    // quality 99, and so give 100.
    if (tables.probe >= standard.probe || tables.sum >= standard.sum) return quality;
  }
  return 100;
}

unsigned Word16(const std::uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }

bool IsFrameMarker(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

JpegCoding ReadJpegCoding(const std::uint8_t* data, std::size_t size) {
  JpegCoding coding;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return coding;
  std::array<Table, 4> tables{};
  std::array<bool, 4> present{};
  int components = 0;
  std::size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = Word16(data + at + 2);
    // The length counts its own two bytes but not the marker's. A bad one ends the walk with the
    // quality at its default, though a sampling already found is kept.
    if (length < 2 || length > size - at - 2) return coding;
    const std::uint8_t* p = data + at + 4;
    const std::uint8_t* end = data + at + 2 + length;
    if (marker == 0xDB) {
      // One segment may hold several tables back to back, and a later table with the same id
      // replaces the earlier one.
      while (p < end) {
        const unsigned precision = *p >> 4, id = *p & 3u;
        const std::size_t bytes = precision != 0 ? 128 : 64;
        if (static_cast<std::size_t>(end - p) < 1 + bytes) return coding;
        for (std::size_t k = 0; k < 64; ++k)
          tables[id][static_cast<std::size_t>(kNaturalOrder[k])] = precision != 0 ? Word16(p + 1 + 2 * k) : p[1 + k];
        present[id] = true;
        p += 1 + bytes;
      }
    } else if (IsFrameMarker(marker) && length >= 8) {
      components = p[5];
      if (components == 3 && length >= 8 + 9) {
        const bool chromaWhole = p[6 + 3 + 1] == 0x11 && p[6 + 6 + 1] == 0x11;
        const int h = p[6 + 1] >> 4, v = p[6 + 1] & 15;
        // A sampling byte of 0x22 gives 2 by 2 and is kept; 0x42 gives 4 by 2, whose product of 8
        // is refused.
        const bool known = (h == 1 || h == 2 || h == 4) && (v == 1 || v == 2) && h * v <= 4;
        if (chromaWhole && known) coding.sampling = JpegSampling{h, v};
      }
    }
    at += 2 + length;
  }
  if (!present[0] || components == 0) return coding;
  // The presence of table 1 decides this, not the component count: three components sharing table
  // 0 are measured as grey.
  const bool colour = present[1];
  unsigned extra = 0;
  // Tables 2 and 3 raise the file's sum but not the standard's, so they can only lower the
  // estimate.
  for (std::size_t id = 2; id < 4; ++id)
    if (present[id]) extra += Sum(tables[id]);
  coding.quality = EstimateQuality(MeasureOf(&tables[0], colour ? &tables[1] : nullptr, extra), colour);
  return coding;
}
