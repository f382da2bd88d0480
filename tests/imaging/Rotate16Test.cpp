// The engine at 16 bits a sample: the bilinear rule's fast form against its plain reference
// byte for byte, 0 degrees and quarter turns exact, and the sharp interpolation within one
// 16-bit unit of its own reference.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

#include "ImagingTestUtil.h"
#include "imaging/CpuFeatures.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "platform/ThreadBudget.h"

namespace {

constexpr double kPi = std::numbers::pi;
double Degrees(double d) { return d * kPi / 180.0; }

using Sample4 = std::array<int, 4>;

// B, G, R, A of a 16-bit pixel (x from the left, y from the bottom); alpha 65535 without one.
Sample4 At(const Bitmap& b, std::int32_t x, std::int32_t y) {
  const int channels = b.format.channels;
  Sample4 s{0, 0, 0, 65535};
  const std::uint8_t* p = b.RowFromBottom(y) + 2 * channels * static_cast<std::size_t>(x);
  for (int c = 0; c < channels; ++c) {
    std::uint16_t v;
    std::memcpy(&v, p + 2 * c, 2);
    s[c] = v;
  }
  return s;
}

// Random words with runs of the extremes, where a blend's sums are largest; with `smooth`,
// the left half a ramp with a sharp-edged checker, as a photo and its ringing would give.
BitmapPtr Make16(std::int32_t w, std::int32_t h, SampleFormat format, bool topDown, bool smooth, std::mt19937& rng) {
  BitmapPtr b = CreateBitmap(w, h, format, PixelBuffer::Init::Zeroed, topDown);
  if (!b) return nullptr;
  const int channels = format.channels;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = b->RowFromBottom(y) + 2 * channels * static_cast<std::size_t>(x);
      for (int c = 0; c < channels; ++c) {
        std::uint16_t v = static_cast<std::uint16_t>(rng());
        if ((x + y) % 7 == 0) v = c % 2 ? 65535 : 0;
        if (smooth && x < w / 2) v = c == 2 ? ((x / 4 + y / 4) % 2 ? 60000 : 3000) : static_cast<std::uint16_t>(900 * x + 300 * y);
        if (c == 3 && y < h / 3) v = static_cast<std::uint16_t>(y % 2 ? 65535 : 1500 * x);
        std::memcpy(p + 2 * c, &v, 2);
      }
    }
  return b;
}

std::string Describe(const Bitmap& s, double degrees, SizeRule rule) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " " + std::to_string(s.BitsPerPixel()) + " bits" +
         (s.topDown ? " top-down" : "") + " at " + std::to_string(degrees) + " rule " +
         std::to_string(static_cast<int>(rule));
}

TEST(Rotate16, BilinearMatchesItsReferenceByteForByte) {
  struct Case {
    std::int32_t w, h;
    double degrees;
  };
  const Case cases[] = {{1, 1, 13},   {2, 3, 90},     {7, 4, 90},    {6, 4, -90},    {40, 29, 0.3}, {33, 52, 30},
                        {29, 31, 180}, {64, 17, 271}, {5, 70, 1e-4}, {50, 50, 45},   {3, 1, -60},   {97, 40, 1700}};
  std::mt19937 rng(16);
  for (const int threads : {1, 3})
    for (const Case& c : cases)
      for (SampleFormat format : {kBgr16, kBgra16})
        for (SizeRule rule : {SizeRule::Grow, SizeRule::Keep, SizeRule::CropToFit}) {
          SetThreadBudget(threads);
          BitmapPtr source = Make16(c.w, c.h, format, rng() % 2, false, rng);
          ASSERT_NE(source, nullptr);
          BitmapPtr fast = RotateBitmap(source.get(), Degrees(c.degrees), rule);
          BitmapPtr reference = RotateBitmapReference(source.get(), Degrees(c.degrees), rule);
          SetThreadBudget(0);
          ASSERT_NE(fast, nullptr);
          ASSERT_NE(reference, nullptr);
          EXPECT_EQ(fast->format, kBgra16);
          EXPECT_TRUE(SameBitmap(*fast, *reference)) << Describe(*source, c.degrees, rule) << ", " << threads << " threads";
        }
}

// The rule's rounding worked by hand: a 2 x 1 picture (black, white) turned a quarter without
// growing samples (0.5, 0.5), half-way between its pixels: (65535 * 32768 + 32768) >> 16 is
// 32768, where a truncating blend gives 32767. Its other pixel falls outside and stays clear.
TEST(Rotate16, HalfWayRoundsAsTheRuleSays) {
  BitmapPtr source = CreateBitmap(2, 1, kBgr16, PixelBuffer::Init::Zeroed);
  ASSERT_NE(source, nullptr);
  const std::uint16_t full = 65535;
  for (int c = 0; c < 3; ++c) std::memcpy(source->RowFromBottom(0) + 6 + 2 * c, &full, 2);
  const BitmapPtr outs[] = {RotateBitmap(source.get(), kPi / 2, SizeRule::Keep),
                            RotateBitmapReference(source.get(), kPi / 2, SizeRule::Keep)};
  for (const BitmapPtr& out : outs) {
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(At(*out, 0, 0), (Sample4{32768, 32768, 32768, 65535}));
    EXPECT_EQ(At(*out, 1, 0), (Sample4{0, 0, 0, 0}));
  }
}

TEST(Rotate16, RightAnglesAreExact) {
  std::mt19937 rng(17);
  for (SampleFormat format : {kBgr16, kBgra16})
    for (bool topDown : {false, true}) {
      BitmapPtr source = Make16(9, 6, format, topDown, false, rng);
      for (Interpolation interpolation : {Interpolation::Bilinear, Interpolation::Sharp}) {
        // 0 degrees: the source's samples as they are (alpha full where it has none).
        BitmapPtr same = RotateBitmap(source.get(), 0, SizeRule::Keep, interpolation);
        ASSERT_NE(same, nullptr);
        for (std::int32_t y = 0; y < 6; ++y)
          for (std::int32_t x = 0; x < 9; ++x) ASSERT_EQ(At(*same, x, y), At(*source, x, y)) << x << "," << y;
        // A quarter turn counter-clockwise: output (i, j) is source (j, h - 1 - i), exactly.
        BitmapPtr quarter = RotateBitmap(source.get(), kPi / 2, SizeRule::Grow, interpolation);
        ASSERT_NE(quarter, nullptr);
        ASSERT_EQ(quarter->width, 6);
        ASSERT_EQ(quarter->height, 9);
        for (std::int32_t j = 0; j < 9; ++j)
          for (std::int32_t i = 0; i < 6; ++i) ASSERT_EQ(At(*quarter, i, j), At(*source, j, 5 - i)) << i << "," << j;
        // A half turn: (i, j) is (w - 1 - i, h - 1 - j).
        BitmapPtr half = RotateBitmap(source.get(), kPi, SizeRule::Keep, interpolation);
        ASSERT_NE(half, nullptr);
        for (std::int32_t j = 0; j < 6; ++j)
          for (std::int32_t i = 0; i < 9; ++i) ASSERT_EQ(At(*half, i, j), At(*source, 8 - i, 5 - j)) << i << "," << j;
      }
    }
}

// Alpha within one unit, and the colour as it shows (times alpha) within one unit.
void ExpectWithinOneUnit(const Bitmap& fast, const Bitmap& reference, const std::string& what) {
  ASSERT_EQ(fast.width, reference.width) << what;
  ASSERT_EQ(fast.height, reference.height) << what;
  ASSERT_EQ(fast.format, reference.format) << what;
  for (std::int32_t y = 0; y < fast.height; ++y)
    for (std::int32_t x = 0; x < fast.width; ++x) {
      const Sample4 f = At(fast, x, y), r = At(reference, x, y);
      ASSERT_LE(std::abs(f[3] - r[3]), 1) << what << " alpha at " << x << "," << y;
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(static_cast<double>(f[c]) * f[3] - static_cast<double>(r[c]) * r[3]) / 65535.0, 1.0 + 1e-9)
            << what << " channel " << c << " at " << x << "," << y << ": " << f[c] << " against " << r[c];
    }
}

TEST(Rotate16, SharpWithinOneUnitOfItsReference) {
  struct Case {
    std::int32_t w, h;
    double degrees;
    SizeRule rule;
  };
  const Case cases[] = {{41, 29, 0.3, SizeRule::Grow},       {40, 30, 7.5, SizeRule::Keep},
                        {37, 52, 33, SizeRule::CropToFit},    {30, 30, 45, SizeRule::Grow},
                        {33, 21, 100, SizeRule::Grow},        {25, 44, -135.5, SizeRule::Keep},
                        {1, 9, 20, SizeRule::Grow},           {5, 1, -60, SizeRule::Grow}};
  std::mt19937 rng(18);
  for (const Case& c : cases)
    for (SampleFormat format : {kBgr16, kBgra16}) {
      BitmapPtr source = Make16(c.w, c.h, format, rng() % 2, true, rng);
      BitmapPtr fast = RotateBitmap(source.get(), Degrees(c.degrees), c.rule, Interpolation::Sharp);
      BitmapPtr reference = RotateBitmapSharpReference(source.get(), Degrees(c.degrees), c.rule);
      ASSERT_NE(fast, nullptr);
      ASSERT_NE(reference, nullptr);
      ExpectWithinOneUnit(*fast, *reference, Describe(*source, c.degrees, c.rule));
    }
}

TEST(Rotate16, SharpGivesTheSameBytesOnEveryThreadCount) {
  std::mt19937 rng(19);
  BitmapPtr source = Make16(300, 170, kBgra16, false, true, rng);
  SetThreadBudget(1);
  BitmapPtr one = RotateBitmap(source.get(), Degrees(-21), SizeRule::Grow, Interpolation::Sharp);
  SetThreadBudget(4);
  BitmapPtr four = RotateBitmap(source.get(), Degrees(-21), SizeRule::Grow, Interpolation::Sharp);
  SetThreadBudget(0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(SameBitmap(*one, *four));
}

}  // namespace
