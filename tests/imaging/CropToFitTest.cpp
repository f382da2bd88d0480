// Crop to fit: the output is covered everywhere by the turned picture and is as large as the
// engine's real turn and scale allow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "ImagingTestUtil.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "tests/support/PixelAt.h"

namespace {

constexpr double kPi = std::numbers::pi;
double Degrees(double d) { return d * kPi / 180.0; }

// The engine covers an output pixel when its centre falls on the turned and scaled W x H. The
// largest rectangle of the source's shape, t W x t H pixels, has its centres span t W - 1 and
// t H - 1, so t is the largest with (t W - 1) |kc| + (t H - 1) |ks| <= 65536 W and the same with
// the roles of kc, ks and W, H exchanged: real numbers, the factors the engine really uses.
double AnalyticArea(int w, int h, int kc, int ks) {
  const double c = std::abs(kc), s = std::abs(ks), one = kTurnFactorOne;
  const double t = std::min((one * w + c + s) / (w * c + h * s), (one * h + c + s) / (w * s + h * c));
  return t * t * w * h;
}

bool FullyOpaque(const Bitmap& b) {
  for (std::int32_t y = 0; y < b.height; ++y)
    for (std::int32_t x = 0; x < b.width; ++x)
      if (PixelAt(b, x, y, Rows::FromBottom)[3] != 255) return false;
  return true;
}

double RandomCropAngle(std::mt19937& rng) {
  static const double special[] = {0.0, kPi / 2, kPi, -kPi / 2, Degrees(0.1),
                                   Degrees(0.3), Degrees(-0.3), Degrees(44.9), Degrees(45), Degrees(45.1),
                                   Degrees(-45), Degrees(135), Degrees(89.8), Degrees(359.9), 1e-9};
  if (rng() % 3 == 0) return special[rng() % std::size(special)];
  return std::uniform_real_distribution<double>(-kPi, kPi)(rng);
}

TEST(CropToFit, OpaqueEverywhereAndTheSameAsTheReference) {
  std::mt19937 rng(15);
  for (int n = 0; n < 400; ++n) {
    // Every fourth picture is one pixel wide or high.
    int w = 1 + static_cast<int>(rng() % 260), h = 1 + static_cast<int>(rng() % 260);
    if (n % 4 == 1) w = 1;
    if (n % 4 == 2) h = 1;
    const double angle = RandomCropAngle(rng);
    BitmapPtr source = MakeRandomBitmap(w, h, 24, rng() % 2 != 0, rng);
    BitmapPtr out = RotateBitmap(source.get(), angle, SizeRule::CropToFit);
    ASSERT_NE(out, nullptr);
    ASSERT_GE(out->width, 1);
    ASSERT_GE(out->height, 1);
    EXPECT_TRUE(FullyOpaque(*out)) << w << "x" << h << " at " << angle << " gives " << out->width << "x" << out->height;
    BitmapPtr reference = RotateBitmapReference(source.get(), angle, SizeRule::CropToFit);
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(SameBitmap(*out, *reference)) << w << "x" << h << " at " << angle;
  }
}

// Whole pixels cannot always reach the real-valued maximum: near 0 and 90 degrees each side is
// bounded on its own and rounds down by up to a pixel, which on a side of 100 is 1 %. From 200
// pixels on the area is within 1 %; from 100 a few rare cases come near 1.1 % (a side rounded
// down on each of the two, where neither side one pixel longer is covered).
TEST(CropToFit, AreaCloseToTheAnalyticMaximum) {
  std::mt19937 rng(16);
  int checked = 0;
  for (int n = 0; n < 20000; ++n) {
    const int w = 100 + static_cast<int>(rng() % 5000), h = 100 + static_cast<int>(rng() % 5000);
    const double angle = RandomCropAngle(rng);
    RotationGeometry g;
    ASSERT_TRUE(ComputeRotationGeometry(w, h, angle, SizeRule::CropToFit, &g));
    const int shorter = std::min(g.outputWidth, g.outputHeight);
    if (shorter < 100) continue;
    ++checked;
    const double ratio = double{1} * g.outputWidth * g.outputHeight / AnalyticArea(w, h, g.kc, g.ks);
    EXPECT_NEAR(ratio, 1.0, shorter >= 200 ? 0.01 : 0.0125)
        << w << "x" << h << " kc " << g.kc << " ks " << g.ks << " gives " << g.outputWidth << "x" << g.outputHeight;
  }
  EXPECT_GT(checked, 10000);
}

TEST(CropToFit, KnownSizes) {
  struct Case {
    int w, h;
    double angle;
    int nw, nh;
  };
  const Case cases[] = {
      {640, 480, 0.0, 640, 480},           // no turn: the whole picture
      {640, 480, kPi, 640, 480},           // a half turn covers it all too
      {640, 480, Degrees(0.1), 640, 479},  // the top row's far end rises 639 * 114 / 65536 px: one row goes
      {5, 3, kPi / 2, 3, 3},               // 3 x 1.8 would be exact; each side may round up a pixel
      {1, 1, Degrees(30), 2, 1},           // two centres 221/256 apart both land on the one pixel
      {1, 40, Degrees(30), 1, 2},          // each centre half a pixel across from the last
      {1, 40, 0.0, 1, 40},
      {400, 400, Degrees(45), 284, 283},  // (NW - 1 + NH - 1) 181 <= 256 400 - 1
  };
  for (const Case& c : cases) {
    RotationGeometry g;
    ASSERT_TRUE(ComputeRotationGeometry(c.w, c.h, c.angle, SizeRule::CropToFit, &g));
    EXPECT_EQ(g.outputWidth, c.nw) << c.w << "x" << c.h << " at " << c.angle;
    EXPECT_EQ(g.outputHeight, c.nh) << c.w << "x" << c.h << " at " << c.angle;
  }
}

TEST(CropToFit, NoTurnIsAnExactCopy) {
  std::mt19937 rng(17);
  BitmapPtr source = MakeRandomBitmap(31, 17, 32, false, rng);
  BitmapPtr out = RotateBitmap(source.get(), 0.0, SizeRule::CropToFit);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(SameBitmap(*out, *source));
}

TEST(CropToFit, NotFiniteAngleFails) {
  std::mt19937 rng(18);
  BitmapPtr source = MakeRandomBitmap(8, 8, 24, false, rng);
  EXPECT_EQ(RotateBitmap(source.get(), std::nan(""), SizeRule::CropToFit), nullptr);
  EXPECT_EQ(RotateBitmap(source.get(), INFINITY, SizeRule::CropToFit), nullptr);
}

}  // namespace
