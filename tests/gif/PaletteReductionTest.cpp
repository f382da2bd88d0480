/*
 * Checks the conversion to hue, saturation and value, the distance built on it, and the reduction
 * of 32-bit pixels to a palette with one index per pixel. Small inputs are compared with values
 * worked out by hand. Where there are more keys than palette entries, or the pictures are random,
 * LiteralReducePalette gets the same input and its palette and indices are the expected result.
 * The random generators have fixed seeds, so a failure repeats.
 */
#include "gif/detail/PaletteReduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "PaletteReference.h"

namespace {

TEST(RgbToHsvTest, KnownColours) {
  struct Case {
    int r, g, b;
    double h, s, v;
  };
  // Hue runs from 0 to 1 around the circle, and greys have hue and saturation 0. The last case
  // shows that only the low byte of each channel counts: 0x1FF, 0x100, 0x100 is read as FF, 00,
  // 00, pure red.
  const Case cases[] = {
      {255, 0, 0, 0.0, 1.0, 1.0},           {0, 255, 0, 1.0 / 3.0, 1.0, 1.0},   {0, 0, 255, 2.0 / 3.0, 1.0, 1.0},
      {255, 0, 255, 5.0 / 6.0, 1.0, 1.0},   {0, 0, 0, 0.0, 0.0, 0.0},           {255, 255, 255, 0.0, 0.0, 1.0},
      {128, 128, 128, 0.0, 0.0, 128 / 255.0}, {255, 255, 0, 1.0 / 6.0, 1.0, 1.0}, {0x1FF, 0x100, 0x100, 0.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    // The start values lie outside the range of the results, so an output left unwritten fails.
    double h = -1, s = -1, v = -1;
    RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-12);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
  }
}

TEST(HsvDistanceTest, GreyIsNearerToRedThanToBlue) {
  double hp, sp, vp, hr, sr, vr, hb, sb, vb;
  RgbToHsv(0x80, 0x80, 0x80, &hp, &sp, &vp);
  RgbToHsv(0xFF, 0, 0, &hr, &sr, &vr);
  RgbToHsv(0, 0, 0xFF, &hb, &sb, &vb);
  // The distance is a sum of squares with no root taken. Grey has hue 0 like red, so red differs
  // by 1 in saturation and 127/255 in value: 1 + 0.248. Blue adds a hue step of 1/3, squared
  // 0.111.
  const double toRed = HsvDistance(hr, sr, vr, hp, sp, vp);
  const double toBlue = HsvDistance(hb, sb, vb, hp, sp, vp);
  EXPECT_NEAR(toRed, 1.248, 0.001);
  EXPECT_NEAR(toBlue, 1.359, 0.001);
  // Hue is circular: 0.9 and 0.1 are 0.2 apart.
  EXPECT_NEAR(HsvDistance(0.9, 0, 0, 0.1, 0, 0), 0.04, 1e-12);
  // Half the circle is the largest hue difference there can be.
  EXPECT_NEAR(HsvDistance(0.0, 0, 0, 0.5, 0, 0), 0.25, 1e-12);
}

TEST(ReducePaletteTest, KeysSharedByColoursTakeTheFirstPixelsColour) {
  // 0x123456 and 0x1A3B5F share the key 0x103050; the first in memory order names the entry.
  const std::vector<std::uint32_t> pixels = {0xFF1A3B5F, 0xFF123456, 0xFF123456, 0xFFFFFFFF};
  ReducedPalette p;
  std::vector<std::uint8_t> out(pixels.size());
  // The empty span means no alpha: the transparent colour still gets its entry, but
  // transparentIndex is -1.
  ReducePalette(pixels, {}, 0xFFFFFF, p, out);
  EXPECT_EQ(p.colorCount, 3);
  EXPECT_EQ(p.transparentIndex, -1);
  EXPECT_EQ(p.colors[0], 0x1A3B5Fu);
  EXPECT_EQ(p.colors[1], 0xFFFFFFu);
  EXPECT_EQ(p.colors[2], 0xFFFFFFu);  // the transparent entry, present even without alpha
  // The white pixel takes entry 1, which its own key earned, and not entry 2, which merely has the
  // same colour.
  EXPECT_EQ(out, std::vector<std::uint8_t>({0, 0, 0, 1}));
}

TEST(ReducePaletteTest, ThreeHundredKeysKeepTheMostFrequent) {
  // Key k appears k + 1 times, so keys 45 … 299 are the 255 most frequent.
  std::vector<std::uint32_t> pixels;
  // Only the high four bits of each channel are set, so every colour is its own key and no two k
  // share one. For k = 299 the digits 11, 2 and 1 give 0x1020B0.
  auto colourOf = [](int k) { return static_cast<std::uint32_t>(((k % 16) << 4) | (((k / 16) % 16) << 12) | ((k / 256) << 20)); };
  for (int k = 0; k < 300; ++k) pixels.insert(pixels.end(), static_cast<std::size_t>(k + 1), colourOf(k));
  ReducedPalette p;
  std::vector<std::uint8_t> out(pixels.size());
  ReducePalette(pixels, {}, 0x00FF00, p, out);
  ASSERT_EQ(p.colorCount, 256);
  // Entries are ordered by falling count: entry 0 is key 299 with 300 pixels, entry 254 is key 45
  // with 46.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(p.colors[i], colourOf(299 - i)) << i;
  EXPECT_EQ(p.colors[255], 0x00FF00u);
  // Keys 0 to 44 have no entry and go to the nearest colour, so the expected indices come from the
  // literal search.
  std::vector<std::uint8_t> expected(pixels.size());
  ReducedPalette reference;
  LiteralReducePalette(pixels.data(), nullptr, pixels.size(), 0x00FF00, &reference, expected.data());
  EXPECT_EQ(out, expected);
}

// The table-per-key reduction against the literal search, on pictures of several kinds.
TEST(ReducePaletteTest, MatchesTheLiteralSearchOnRandomPictures) {
  struct Kind {
    const char* name;
    int keys;           // distinct base colours; 0 for fully random colours
    bool lowBitNoise;   // colours vary below the key
    bool alpha;
  };
  const Kind kinds[] = {{"few colours", 40, true, false},   {"few colours with alpha", 40, false, true},
                        {"300 to 600 keys", 450, true, false}, {"random colours", 0, false, false},
                        {"random colours with alpha", 0, false, true}};
  for (const Kind& kind : kinds) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << kind.name << " seed " << seed);
      std::mt19937 rng(seed * 7919u);
      std::vector<std::uint32_t> base(static_cast<std::size_t>(std::max(kind.keys, 1)));
      for (auto& c : base) c = rng() & 0xFFFFFF;
      const std::size_t count = 96 * 64;
      std::vector<std::uint32_t> working(count), alpha(count);
      // Favours low positions in base, so that the counts differ and the order by frequency
      // matters.
      std::geometric_distribution<int> skew(0.01);
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = kind.keys == 0 ? rng() & 0xFFFFFF : base[static_cast<std::size_t>(skew(rng)) % base.size()];
        // The noise touches only the low four bits of each channel: the key stays, but pixels
        // sharing it differ in colour, so it matters which of them names the entry.
        if (kind.lowBitNoise) c ^= rng() & 0x0F0F0F;
        working[i] = 0xFF000000u | c;
        // About a quarter of the pixels are fully transparent; the rest are opaque or anything
        // between, and only alpha 0 may take the transparent entry.
        const unsigned a = rng() % 4 == 0 ? 0u : (rng() % 2 == 0 ? 255u : rng() % 256);
        // The low 24 bits are random because only the top byte of an alpha word may have an
        // effect.
        alpha[i] = (a << 24) | (rng() & 0xFFFFFF);
      }
      const std::uint32_t* alphaOrNull = kind.alpha ? alpha.data() : nullptr;
      ReducedPalette fast, literal;
      std::vector<std::uint8_t> fastIndices(count), literalIndices(count);
      ReducePalette(working, kind.alpha ? std::span<const std::uint32_t>(alpha) : std::span<const std::uint32_t>{}, 0x123456, fast,
                    fastIndices);
      LiteralReducePalette(working.data(), alphaOrNull, count, 0x123456, &literal, literalIndices.data());
      ASSERT_EQ(fast.colorCount, literal.colorCount);
      EXPECT_EQ(fast.transparentIndex, literal.transparentIndex);
      // Entries beyond colorCount are compared too; the reference leaves them as a fresh
      // ReducedPalette has them.
      for (int i = 0; i < 256; ++i) ASSERT_EQ(fast.colors[i], literal.colors[i]) << i;
      EXPECT_EQ(fastIndices, literalIndices);
    }
  }
}

}  // namespace
