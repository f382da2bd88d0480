// Behaviour of the rotation engine on pictures whose result is known exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ImagingTestUtil.h"
#include "WrappedPositions.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "tests/support/PixelAt.h"

namespace {

// Checks the rotation engine against results that can be worked out by hand: turn factors, output
// sizes, copies, mirrored and permuted pixels, simple blends and refused input. Pictures are built
// in code, turned by RotateBitmap and read back by position, with rows counted from the bottom.
// Angles are in radians, and a positive one turns counter-clockwise. Random content has fixed
// seeds, so a failure repeats. The reference renderer joins in where memory is too short and where
// positions outgrow 32 bits.
constexpr double kPi = std::numbers::pi;
double Degrees(double d) { return d * kPi / 180.0; }

TEST(RotationGeometry, TurnFactorsAreRounded) {
  struct Case { double angle; int kc, ks; };
  const Case cases[] = {
      {0.0, 65536, 0},             {Degrees(0.1), 65536, 114}, {Degrees(359.9), 65536, -114},
      {Degrees(30), 56756, 32768}, {kPi / 2, 0, 65536},        {kPi, -65536, 0},
      {3 * kPi / 2, 0, -65536},    {-kPi / 2, 0, -65536},      {Degrees(45), 46341, 46341},
      {Degrees(-30), 56756, -32768},
  };
  for (const Case& c : cases) {
    RotationGeometry g;
    ASSERT_TRUE(ComputeRotationGeometry(10, 10, c.angle, SizeRule::Grow, &g));
    EXPECT_EQ(g.kc, c.kc) << c.angle;
    EXPECT_EQ(g.ks, c.ks) << c.angle;
  }
}

// Whatever the angle (a step, a typed one, a drag, a line, a level), the fixed-point steps turn
// by it within a thousandth of a degree and keep the scale within 2e-5; the exact map is the
// same turn about the same centres.
TEST(RotationGeometry, TurnsByTheAngleAskedWithoutZoom) {
  std::mt19937 rng(8);
  std::vector<double> degrees;
  for (int k = -3600; k <= 3600; ++k) degrees.push_back(k * 0.1);
  for (int n = 0; n < 20000; ++n) degrees.push_back(std::uniform_real_distribution<double>(-720, 720)(rng));
  for (double d : {1e-6, -1e-4, 0.05, 44.999, 89.9995, 1e5 + 0.3}) degrees.push_back(d);
  for (double d : degrees) {
    RotationGeometry g;
    ASSERT_TRUE(ComputeRotationGeometry(300, 200, Degrees(d), SizeRule::Grow, &g));
    const double turned = std::atan2(g.ks, g.kc) * 180 / kPi;
    ASSERT_NEAR(std::remainder(turned - d, 360.0), 0.0, 1e-3) << d;
    ASSERT_NEAR(std::hypot(g.kc, g.ks) / kTurnFactorOne, 1.0, 2e-5) << d;
    ASSERT_EQ(g.exact.columnU, std::cos(Degrees(d)));
    ASSERT_EQ(g.exact.rowU, std::sin(Degrees(d)));
    // Both put the output centre on the source centre; from there to column 0, row 0 the
    // rounded factors may differ by half a unit a step.
    const double apart = (g.outputWidth + g.outputHeight) / 4.0 + 1;
    ASSERT_NEAR(g.exact.u0 * 65536, static_cast<double>(g.u0), apart) << d;
    ASSERT_NEAR(g.exact.v0 * 65536, static_cast<double>(g.v0), apart) << d;
  }
}

TEST(RotateBitmap, OutputSizes) {
  constexpr SizeRule kGrow = SizeRule::Grow, kKeep = SizeRule::Keep;
  struct Case { int w, h; double angle; SizeRule rule; int nw, nh; };
  const Case cases[] = {
      {100, 50, Degrees(30), kGrow, 112, 93}, {100, 50, Degrees(45), kGrow, 106, 106},
      {640, 480, Degrees(10), kGrow, 714, 584}, {3, 3, Degrees(45), kGrow, 4, 4},
      {5, 3, kPi / 2, kGrow, 3, 5},           {100, 50, Degrees(30), kKeep, 100, 50},
      {1, 1, Degrees(45), kGrow, 1, 1},       {1, 1, 1e6, kGrow, 1, 1},
  };
  std::mt19937 rng(1);
  for (const Case& c : cases) {
    BitmapPtr source = MakeRandomBitmap(c.w, c.h, 24, false, rng);
    BitmapPtr out = RotateBitmap(source.get(), c.angle, c.rule);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, c.nw) << c.w << "x" << c.h << " @ " << c.angle;
    EXPECT_EQ(out->height, c.nh) << c.w << "x" << c.h << " @ " << c.angle;
    EXPECT_EQ(out->format, kBgra8);
    EXPECT_FALSE(out->topDown);
  }
}

TEST(RotateBitmap, OnePixelHoldsItsPixelAtEveryAngle) {
  auto source = CreateBitmap(1, 1, 32);
  SetPixel(*source, 0, 0, 0x80123456);
  for (double angle : {0.0, 0.3, kPi / 4, kPi, -2.0, 1e9}) {
    BitmapPtr out = RotateBitmap(source.get(), angle, SizeRule::Grow);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->width, 1);
    EXPECT_EQ(Word(PixelAt(*out, 0, 0, Rows::FromBottom)), 0x80123456u) << angle;
  }
}

TEST(RotateBitmap, AngleZeroIsAnExactCopy) {
  std::mt19937 rng(2);
  for (int bpp : {8, 24, 32}) {
    for (bool topDown : {false, true}) {
      BitmapPtr source = MakeRandomBitmap(13, 7, bpp, topDown, rng);
      std::vector<std::uint8_t> expected(13 * 7 * 4);
      ASSERT_TRUE(ConvertTo32BottomUp(*source, expected));
      for (SizeRule rule : {SizeRule::Keep, SizeRule::Grow}) {
        BitmapPtr out = RotateBitmap(source.get(), 0.0, rule);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->width, 13);
        ASSERT_EQ(out->height, 7);
        EXPECT_EQ(std::memcmp(out->pixels.data(), expected.data(), expected.size()), 0) << bpp << " " << topDown;
        if (bpp < 32) {
          for (std::size_t i = 3; i < expected.size(); i += 4) ASSERT_EQ(out->pixels.data()[i], 255);
        }
      }
    }
  }
}

// Where output column i, row j takes its pixel from, for the three quarter turns.
struct QuarterTurn {
  double angle;
  int (*sourceX)(int i, int j, int w, int h);
  int (*sourceY)(int i, int j, int w, int h);
};

TEST(RotateBitmap, QuarterTurnsArePixelPermutations) {
  const QuarterTurn turns[] = {
      {kPi / 2, [](int, int j, int, int) { return j; }, [](int i, int, int, int h) { return h - 1 - i; }},
      {kPi, [](int i, int, int w, int) { return w - 1 - i; }, [](int, int j, int, int h) { return h - 1 - j; }},
      {3 * kPi / 2, [](int, int j, int w, int) { return w - 1 - j; }, [](int i, int, int, int) { return i; }},
      {-kPi / 2, [](int, int j, int w, int) { return w - 1 - j; }, [](int i, int, int, int) { return i; }},
  };
  std::mt19937 rng(3);
  const int w = 7, h = 4;
  BitmapPtr source = MakeRandomBitmap(w, h, 32, false, rng);
  for (const QuarterTurn& t : turns) {
    BitmapPtr out = RotateBitmap(source.get(), t.angle, SizeRule::Grow);
    ASSERT_NE(out, nullptr);
    const bool swapped = std::fabs(std::sin(t.angle)) > 0.5;
    ASSERT_EQ(out->width, swapped ? h : w);
    ASSERT_EQ(out->height, swapped ? w : h);
    for (int j = 0; j < out->height; ++j)
      for (int i = 0; i < out->width; ++i)
        ASSERT_EQ(PixelAt(*out, i, j, Rows::FromBottom),
                  PixelAt(*source, t.sourceX(i, j, w, h), t.sourceY(i, j, w, h), Rows::FromBottom))
            << t.angle << " at " << i << "," << j;
  }
  // The bottom-left pixel ends at the bottom-right corner after a quarter turn.
  BitmapPtr quarter = RotateBitmap(source.get(), kPi / 2, SizeRule::Grow);
  EXPECT_EQ(PixelAt(*quarter, h - 1, 0, Rows::FromBottom), PixelAt(*source, 0, 0, Rows::FromBottom));
}

TEST(RotateBitmap, QuarterTurnWithoutGrowOnOddDifference) {
  // 5 x 3: the samples land on pixel centres; the first and last columns fall outside.
  std::mt19937 rng(4);
  BitmapPtr source = MakeRandomBitmap(5, 3, 32, false, rng);
  BitmapPtr out = RotateBitmap(source.get(), kPi / 2, SizeRule::Keep);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->width, 5);
  ASSERT_EQ(out->height, 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(Word(PixelAt(*out, 0, j, Rows::FromBottom)), 0u);
    EXPECT_EQ(Word(PixelAt(*out, 4, j, Rows::FromBottom)), 0u);
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(PixelAt(*out, i, j, Rows::FromBottom), PixelAt(*source, j + 1, 3 - i, Rows::FromBottom))
          << i << "," << j;
  }
}

TEST(RotateBitmap, QuarterTurnWithoutGrowOnEvenDifferenceFallsBetweenPixels) {
  // 4 x 3: every sample is half-way between four pixel centres. The blue channel is the field
  // 15 x + 51 y, so a sample mixes to exactly 15 x0 + 51 y0 + 33; the top row repeats itself, so
  // there only 7.5 is added, which rounds up to 8.
  auto source = CreateBitmap(4, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) source->RowFromBottom(y)[3 * x] = static_cast<std::uint8_t>(15 * x + 51 * y);
  BitmapPtr out = RotateBitmap(source.get(), kPi / 2, SizeRule::Keep);
  ASSERT_NE(out, nullptr);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(Word(PixelAt(*out, 3, j, Rows::FromBottom)), 0u) << "last column is transparent";
    const int x0 = j;
    EXPECT_EQ(Word(PixelAt(*out, 0, j, Rows::FromBottom)), 0xFF000000u | (15 * x0 + 102 + 8));
    EXPECT_EQ(Word(PixelAt(*out, 1, j, Rows::FromBottom)), 0xFF000000u | (15 * x0 + 51 + 33));
    EXPECT_EQ(Word(PixelAt(*out, 2, j, Rows::FromBottom)), 0xFF000000u | (15 * x0 + 33));
  }
}

// Mixing rounds: a field of one value keeps that value wherever the samples fall, so a turned
// picture is not darkened, and a half-way mix of 10 and 11 rounds up.
TEST(RotateBitmap, MixesRoundInsteadOfDarkening) {
  auto flat = CreateBitmap(37, 23, 24);
  for (std::size_t i = 0; i < flat->pixels.size(); ++i) flat->pixels.data()[i] = 201;
  for (double angle : {Degrees(0.3), Degrees(7.5), Degrees(33), Degrees(-120)}) {
    BitmapPtr out = RotateBitmap(flat.get(), angle, SizeRule::CropToFit);
    ASSERT_NE(out, nullptr);
    for (int j = 0; j < out->height; ++j)
      for (int i = 0; i < out->width; ++i)
        ASSERT_EQ(Word(PixelAt(*out, i, j, Rows::FromBottom)), 0xFFC9C9C9u) << angle << " at " << i << "," << j;
  }
  // 2 x 1 turned a quarter without Grow: the one covered pixel lies half-way between the two.
  auto pair = CreateBitmap(2, 1, 32);
  SetPixel(*pair, 0, 0, 0xFF0A0A0A);
  SetPixel(*pair, 1, 0, 0xFF0B0B0B);
  BitmapPtr half = RotateBitmap(pair.get(), kPi / 2, SizeRule::Keep);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(Word(PixelAt(*half, 0, 0, Rows::FromBottom)), 0xFF0B0B0Bu);
}

TEST(RotateBitmap, AlphaFollowsTheSource) {
  std::mt19937 rng(5);
  BitmapPtr clear = MakeRandomBitmap(30, 20, 32, false, rng);
  for (std::size_t i = 3; i < clear->pixels.size(); i += 4) clear->pixels.data()[i] = 0;
  BitmapPtr out = RotateBitmap(clear.get(), Degrees(30), SizeRule::Grow);
  ASSERT_NE(out, nullptr);
  for (std::size_t i = 3; i < out->pixels.size(); i += 4) ASSERT_EQ(out->pixels.data()[i], 0);

  BitmapPtr opaque = MakeRandomBitmap(30, 20, 24, false, rng);
  out = RotateBitmap(opaque.get(), Degrees(30), SizeRule::Grow);
  ASSERT_NE(out, nullptr);
  int covered = 0;
  for (int j = 0; j < out->height; ++j)
    for (int i = 0; i < out->width; ++i) {
      const std::uint32_t p = Word(PixelAt(*out, i, j, Rows::FromBottom));
      ASSERT_TRUE(p >> 24 == 255 || p == 0) << i << "," << j;
      covered += p != 0;
    }
  EXPECT_GT(covered, 30 * 20 * 9 / 10);
}

TEST(RotateBitmap, Failures) {
  std::mt19937 rng(6);
  BitmapPtr source = MakeRandomBitmap(4, 4, 24, false, rng);
  EXPECT_EQ(RotateBitmap(nullptr, 0.5, SizeRule::Grow), nullptr);
  EXPECT_EQ(RotateBitmap(source.get(), std::nan(""), SizeRule::Grow), nullptr);
  EXPECT_EQ(RotateBitmap(source.get(), INFINITY, SizeRule::Keep), nullptr);
  EXPECT_EQ(RotateBitmap(source.get(), -INFINITY, SizeRule::Grow), nullptr);
  // A line of a million pixels turned by 45 degrees would need half a million squared.
  BitmapPtr line = CreateBitmap(1 << 20, 1, 32);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(RotateBitmap(line.get(), Degrees(45), SizeRule::Grow), nullptr);
  EXPECT_NE(RotateBitmap(line.get(), Degrees(45), SizeRule::Keep), nullptr);
  // Pixel memory shorter than the size says.
  Bitmap broken;
  broken.width = 10;
  broken.height = 10;
  broken.format = kBgra8;
  broken.stride = 40;
  ASSERT_TRUE(broken.pixels.Allocate(40 * 9, PixelBuffer::Init::Zeroed));
  EXPECT_EQ(RotateBitmap(&broken, 0.5, SizeRule::Grow), nullptr);
  EXPECT_EQ(RotateBitmapReference(&broken, 0.5, SizeRule::Grow), nullptr);
}

TEST(RotateBitmap, WidePicturesDoNotWrap) {
  // 40000 columns: 16.16 positions pass 2^31 from column 32768 on. Half a turn must still be
  // an exact mirror of the whole picture.
  const int w = 40000, h = 3;
  std::mt19937 rng(7);
  BitmapPtr source = MakeRandomBitmap(w, h, 32, false, rng);
  BitmapPtr out = RotateBitmap(source.get(), kPi, SizeRule::Grow);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->width, w);
  ASSERT_EQ(out->height, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      ASSERT_EQ(PixelAt(*out, i, j, Rows::FromBottom), PixelAt(*source, w - 1 - i, h - 1 - j, Rows::FromBottom))
          << i << "," << j;
  // The 32-bit positions of the original engine get this picture wrong.
  RotationGeometry g;
  ASSERT_TRUE(ComputeRotationGeometry(w, h, kPi, SizeRule::Grow, &g));
  EXPECT_GT(PixelsMisreadWith32BitPositions(g), 0);
  BitmapPtr exact = RotateBitmapReference(source.get(), kPi, SizeRule::Grow);
  EXPECT_TRUE(SameBitmap(*out, *exact));
}

}  // namespace
