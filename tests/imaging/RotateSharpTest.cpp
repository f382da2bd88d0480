// The sharp interpolation: its fast form against its plain reference, the turn it makes
// against the exact turn of a picture given by formula, and the sizes, covered area, copies,
// threads and bands it shares with the bilinear engine.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ImagingTestUtil.h"
#include "imaging/CpuFeatures.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "imaging/RotatePick.h"
#include "platform/ThreadBudget.h"
#include "tests/support/PixelAt.h"

namespace {

constexpr double kPi = std::numbers::pi;
double Degrees(double d) { return d * kPi / 180.0; }

// Smooth areas, edges and noise: what a photo holds, and the filter's ringing at its worst.
BitmapPtr MakePicture(std::int32_t w, std::int32_t h, int bpp, bool topDown, std::mt19937& rng) {
  BitmapPtr b = MakeRandomBitmap(w, h, bpp, topDown, rng);
  const int bytes = bpp / 8;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = b->RowFromBottom(y) + bytes * x;
      if (x < w / 2) {
        p[0] = static_cast<std::uint8_t>(4 * x + y);
        p[1] = static_cast<std::uint8_t>(x * y);
        p[2] = (x / 5 + y / 5) % 2 ? 230 : 20;
      }
      if (bytes == 4 && y < h / 3) p[3] = static_cast<std::uint8_t>(y % 2 ? 255 : 40 * x);
    }
  return b;
}

// Alpha within one level, and the colour as it shows (multiplied by alpha) within one level.
void ExpectWithinOneLevel(const Bitmap& fast, const Bitmap& reference, const std::string& what) {
  ASSERT_EQ(fast.width, reference.width) << what;
  ASSERT_EQ(fast.height, reference.height) << what;
  for (std::int32_t y = 0; y < fast.height; ++y)
    for (std::int32_t x = 0; x < fast.width; ++x) {
      const auto f = PixelAt(fast, x, y, Rows::FromBottom), r = PixelAt(reference, x, y, Rows::FromBottom);
      ASSERT_LE(std::abs(f[3] - r[3]), 1) << what << " alpha at " << x << "," << y;
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(f[c] * f[3] - r[c] * r[3]) / 255.0, 1.0 + 1e-9) << what << " channel " << c << " at " << x << "," << y;
    }
}

TEST(RotateSharp, FastFormWithinOneLevelOfTheReference) {
  struct Case {
    std::int32_t w, h;
    int bpp;
    bool topDown;
    double degrees;
    SizeRule rule;
  };
  const Case cases[] = {
      {41, 29, 24, false, 0.3, SizeRule::Grow},      {40, 30, 32, true, 7.5, SizeRule::Keep},
      {37, 52, 24, true, 33, SizeRule::CropToFit},   {30, 30, 32, false, 45, SizeRule::Grow},
      {33, 21, 24, false, 100, SizeRule::Grow},      {25, 44, 32, false, -135.5, SizeRule::Keep},
      {29, 31, 24, false, 200, SizeRule::CropToFit}, {35, 26, 32, true, 271, SizeRule::Grow},
      {1, 9, 24, false, 20, SizeRule::Grow},         {5, 1, 32, false, -60, SizeRule::Grow},
  };
  std::mt19937 rng(21);
  for (const Case& c : cases) {
    BitmapPtr source = MakePicture(c.w, c.h, c.bpp, c.topDown, rng);
    BitmapPtr fast = RotateBitmap(source.get(), Degrees(c.degrees), c.rule, Interpolation::Sharp);
    BitmapPtr reference = RotateBitmapSharpReference(source.get(), Degrees(c.degrees), c.rule);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(reference, nullptr);
    ExpectWithinOneLevel(*fast, *reference,
                         std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.bpp) + " bits at " +
                             std::to_string(c.degrees));
  }
}

// The sizes and the covered area are the bilinear engine's: on an opaque picture both are
// opaque on exactly the same pixels and transparent black elsewhere.
TEST(RotateSharp, SameSizeAndCoveredAreaAsBilinear) {
  std::mt19937 rng(22);
  BitmapPtr source = MakePicture(90, 61, 24, false, rng);
  for (double degrees : {0.1, 12.0, 44.9, 89.5, 181.0, -30.0})
    for (SizeRule rule : {SizeRule::Keep, SizeRule::Grow, SizeRule::CropToFit}) {
      BitmapPtr sharp = RotateBitmap(source.get(), Degrees(degrees), rule, Interpolation::Sharp);
      BitmapPtr bilinear = RotateBitmap(source.get(), Degrees(degrees), rule);
      ASSERT_NE(sharp, nullptr);
      ASSERT_NE(bilinear, nullptr);
      ASSERT_EQ(sharp->width, bilinear->width);
      ASSERT_EQ(sharp->height, bilinear->height);
      for (std::int32_t y = 0; y < sharp->height; ++y)
        for (std::int32_t x = 0; x < sharp->width; ++x) {
          const auto s = PixelAt(*sharp, x, y, Rows::FromBottom), b = PixelAt(*bilinear, x, y, Rows::FromBottom);
          ASSERT_EQ(s[3], b[3]) << degrees << " at " << x << "," << y;
          if (b[3] == 0) {
            ASSERT_EQ(Word(s), 0u);
          }
        }
    }
}

// A picture given by formula, turned: against the formula at the turned positions the error
// is small in the middle (the edges repeat the last pixels, which no formula does).
TEST(RotateSharp, TurnsAsTheExactMapSays) {
  const std::int32_t n = 96;
  const double fu = 0.21, fv = -0.13, gu = 0.05, gv = 0.27;
  const auto field = [&](double u, double v, int channel) {
    return 128 + 60 * std::cos(2 * kPi * (fu * u + fv * v) + channel) + 50 * std::sin(2 * kPi * (gu * u + gv * v));
  };
  auto source = CreateBitmap(n, n + 10, 24);
  for (std::int32_t y = 0; y < source->height; ++y)
    for (std::int32_t x = 0; x < n; ++x)
      for (int c = 0; c < 3; ++c) source->RowFromBottom(y)[3 * x + c] = static_cast<std::uint8_t>(std::lround(field(x, y, c)));
  for (double degrees : {1.7, 33.0, 118.0, -75.0}) {
    RotationGeometry g;
    ASSERT_TRUE(ComputeRotationGeometry(n, n + 10, Degrees(degrees), SizeRule::Keep, &g));
    BitmapPtr out = RotateBitmap(source.get(), Degrees(degrees), SizeRule::Keep, Interpolation::Sharp);
    ASSERT_NE(out, nullptr);
    double worst = 0;
    for (std::int32_t j = 0; j < out->height; ++j)
      for (std::int32_t i = 0; i < out->width; ++i) {
        const double di = i - (out->width - 1) / 2.0, dj = j - (out->height - 1) / 2.0;
        if (di * di + dj * dj > 0.3 * n * 0.3 * n) continue;
        const double u = g.exact.u0 + i * g.exact.columnU + j * g.exact.rowU;
        const double v = g.exact.v0 + i * g.exact.columnV + j * g.exact.rowV;
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(PixelAt(*out, i, j, Rows::FromBottom)[c] - field(u, v, c)));
      }
    EXPECT_LE(worst, 2.0) << degrees;
  }
}

// Colour under alpha 0 does not bleed into its neighbours: the filter mixes premultiplied
// colour, and writes straight alpha.
TEST(RotateSharp, TransparentColourDoesNotBleed) {
  auto source = CreateBitmap(40, 40, 32);
  for (std::int32_t y = 0; y < 40; ++y)
    for (std::int32_t x = 0; x < 40; ++x) SetPixel(*source, x, y, x < 20 ? 0x00FF0000u : 0xFF00C000u);
  BitmapPtr out = RotateBitmap(source.get(), Degrees(20), SizeRule::Grow, Interpolation::Sharp);
  ASSERT_NE(out, nullptr);
  int seen = 0;
  for (std::int32_t y = 0; y < out->height; ++y)
    for (std::int32_t x = 0; x < out->width; ++x) {
      const auto p = PixelAt(*out, x, y, Rows::FromBottom);
      if (p[3] < 16) continue;
      ++seen;
      ASSERT_LE(p[2], 2) << "red at " << x << "," << y;
      ASSERT_GE(p[1], 0xC0 - 2) << x << "," << y;
    }
  EXPECT_GT(seen, 500);
}

// No turn and whole quarter turns onto pixel centres copy the pixels, as the bilinear engine does.
TEST(RotateSharp, QuarterTurnsCopyPixels) {
  std::mt19937 rng(23);
  BitmapPtr source = MakePicture(24, 14, 32, true, rng);  // an even difference: Keep lands on centres too
  for (double angle : {0.0, kPi / 2, kPi, -kPi / 2})
    for (SizeRule rule : {SizeRule::Grow, SizeRule::Keep}) {
      BitmapPtr sharp = RotateBitmap(source.get(), angle, rule, Interpolation::Sharp);
      BitmapPtr bilinear = RotateBitmap(source.get(), angle, rule);
      ASSERT_NE(sharp, nullptr);
      EXPECT_TRUE(SameBitmap(*sharp, *bilinear)) << angle;
    }
}

// Every thread count, and bands of any height, give the whole rendering's bytes.
TEST(RotateSharp, ThreadsAndBandsGiveTheSameBytes) {
  std::mt19937 rng(24);
  BitmapPtr source = MakePicture(300, 170, 32, false, rng);
  const double angle = Degrees(-21);
  SetThreadBudget(1);
  BitmapPtr one = RotateBitmap(source.get(), angle, SizeRule::Grow, Interpolation::Sharp);
  SetThreadBudget(4);
  BitmapPtr four = RotateBitmap(source.get(), angle, SizeRule::Grow, Interpolation::Sharp);
  SetThreadBudget(0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(SameBitmap(*one, *four));

  PickSource pick;
  ASSERT_TRUE(pick.Prepare(*source));
  RotationGeometry g;
  ASSERT_TRUE(ComputeRotationGeometry(300, 170, angle, SizeRule::Grow, &g));
  for (std::int32_t band : {1, 7, 64, 100}) {
    BitmapPtr bands = CreateBitmap(g.outputWidth, g.outputHeight, 32, PixelBuffer::Init::Uninitialized);
    std::memset(bands->pixels.data(), 0xA5, bands->pixels.size());
    for (std::int32_t first = 0; first < g.outputHeight; first += band)
      RotateRowsInto(pick, g, first, std::min(band, g.outputHeight - first), bands->RowFromBottom(first),
                     static_cast<std::ptrdiff_t>(bands->stride), Interpolation::Sharp);
    EXPECT_TRUE(SameBitmap(*one, *bands)) << band;
  }
}

// The vector loop sums exactly what the portable one does, runs of odd and even length alike.
TEST(RotateSharp, VectorAndPortableGiveTheSameBytes) {
  std::mt19937 rng(25);
  for (int bpp : {24, 32})
    for (double degrees : {3.0, -38.0, 131.0}) {
      BitmapPtr source = MakePicture(97, 61, bpp, false, rng);
      BitmapPtr vector = RotateBitmap(source.get(), Degrees(degrees), SizeRule::Grow, Interpolation::Sharp);
      SetVectorKernelsAllowed(false);
      BitmapPtr portable = RotateBitmap(source.get(), Degrees(degrees), SizeRule::Grow, Interpolation::Sharp);
      SetVectorKernelsAllowed(true);
      ASSERT_NE(vector, nullptr);
      ASSERT_NE(portable, nullptr);
      EXPECT_TRUE(SameBitmap(*vector, *portable)) << bpp << " bits at " << degrees;
    }
}

}  // namespace
