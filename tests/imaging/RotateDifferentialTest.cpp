// The fast engine against the plain reference: the same bytes for every size, depth, row order,
// angle, size rule, thread count and kernel.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ImagingTestUtil.h"
#include "WrappedPositions.h"
#include "imaging/CpuFeatures.h"
#include "imaging/Rotate.h"
#include "imaging/RotatePick.h"
#include "imaging/detail/RotateKernels.h"
#include "platform/ThreadBudget.h"

namespace {

constexpr double kPi = std::numbers::pi;

double RandomAngle(std::mt19937& rng) {
  static const double special[] = {0.0,        kPi / 2,    kPi,         3 * kPi / 2, 2 * kPi,    -kPi / 2,
                                   -kPi,       1e-12,      -1e-9,       kPi / 1800,  kPi / 600,  kPi / 4,
                                   kPi / 6,    1e6,        -3.5e9,      1e15,        -1e300,     kPi / 2 + 1e-3,
                                   kPi - 1e-4, 2 * kPi - kPi / 1800};
  if (rng() % 2) return special[rng() % std::size(special)];
  return std::uniform_real_distribution<double>(-20.0, 20.0)(rng);
}

struct Settings {
  int threads;
  bool vector;
};

void PrintTo(const Settings& s, std::ostream* os) { *os << s.threads << " threads, vector " << s.vector; }

class RotateDifferential : public ::testing::TestWithParam<Settings> {
 protected:
  void SetUp() override {
    SetThreadBudget(GetParam().threads);
    SetVectorKernelsAllowed(GetParam().vector);
  }
  void TearDown() override {
    SetThreadBudget(0);
    SetVectorKernelsAllowed(true);
  }

  static void Check(const Bitmap& source, double angle, SizeRule rule) {
    BitmapPtr fast = RotateBitmap(&source, angle, rule);
    BitmapPtr reference = RotateBitmapReference(&source, angle, rule);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(SameBitmap(*fast, *reference))
        << source.width << "x" << source.height << " " << source.BitsPerPixel() << " bits"
        << (source.topDown ? " top-down" : "") << " angle " << angle << " size rule " << static_cast<int>(rule);
  }
};

TEST_P(RotateDifferential, RandomPictures) {
  std::mt19937 rng(20240611 + GetParam().threads * 2 + GetParam().vector);
  const int depths[] = {1, 2, 4, 8, 16, 24, 32};
  for (int n = 0; n < 150; ++n) {
    const int w = 1 + static_cast<int>(rng() % (n % 10 == 0 ? 300 : 40));
    const int h = 1 + static_cast<int>(rng() % (n % 10 == 5 ? 300 : 40));
    BitmapPtr source = MakeRandomBitmap(w, h, depths[rng() % std::size(depths)], rng() % 2, rng);
    ASSERT_NE(source, nullptr);
    Check(*source, RandomAngle(rng), rng() % 2 ? SizeRule::Grow : SizeRule::Keep);
  }
}

TEST_P(RotateDifferential, LongRowsAndLooseStrides) {
  std::mt19937 rng(99);
  // Rows longer than the vector kernel's chunk, turned a little and by half a turn.
  BitmapPtr wide = MakeRandomBitmap(9000, 3, 32, false, rng);
  for (double angle : {1e-3, kPi, -2e-3, kPi / 2})
    for (SizeRule rule : {SizeRule::Keep, SizeRule::Grow}) Check(*wide, angle, rule);
  // 24-bit sources are read where they are: rows without padding (widths a multiple of 4)
  // end exactly at the block's end, where no read may go, in either row order.
  for (int width : {2, 3, 4, 5, 8, 9000})
    for (bool topDown : {false, true}) {
      BitmapPtr narrow = MakeRandomBitmap(width, 7, 24, topDown, rng);
      for (double angle : {0.0, 1e-3, std::numbers::pi / 6, std::numbers::pi, -std::numbers::pi / 2 + 1e-3}) Check(*narrow, angle, SizeRule::Grow);
    }
  // A 32-bit picture whose rows are longer than its pixels is read through a copy.
  BitmapPtr padded = MakeRandomBitmap(33, 20, 32, true, rng);
  padded->stride = 33 * 4 - 4;  // shorter rows than the width needs: refused
  EXPECT_EQ(RotateBitmap(padded.get(), 0.4, SizeRule::Grow), nullptr);
  Bitmap loose;
  loose.width = 21;
  loose.height = 17;
  loose.format = kBgra8;
  loose.stride = 21 * 4 + 12;
  ASSERT_TRUE(loose.pixels.Allocate(loose.stride * 17, PixelBuffer::Init::Zeroed));
  for (std::size_t i = 0; i < loose.pixels.size(); ++i) loose.pixels.data()[i] = static_cast<std::uint8_t>(rng());
  Check(loose, 0.7, SizeRule::Grow);
}

INSTANTIATE_TEST_SUITE_P(Engine, RotateDifferential,
                         ::testing::Values(Settings{1, true}, Settings{3, true}, Settings{1, false}, Settings{0, false}),
                         [](const ::testing::TestParamInfo<Settings>& info) {
                           return (info.param.vector ? std::string("Vector") : std::string("Portable")) + "Threads" +
                                  std::to_string(info.param.threads);
                         });

TEST(RotateReference, ExactPositionsMatch32BitOnesBelowTheWrap) {
  std::mt19937 rng(5);
  for (int n = 0; n < 40; ++n) {
    const std::int32_t w = 1 + static_cast<std::int32_t>(rng() % 200), h = 1 + static_cast<std::int32_t>(rng() % 200);
    const double angle = RandomAngle(rng);
    RotationGeometry g;
    ASSERT_TRUE(ComputeRotationGeometry(w, h, angle, rng() % 2 ? SizeRule::Grow : SizeRule::Keep, &g));
    ASSERT_EQ(PixelsMisreadWith32BitPositions(g), 0) << w << "x" << h << " " << angle;
  }
}

// A steep turn of a large picture is made in blocks of columns a few rows high; any block
// width gives the whole rows' bytes, on either kernel, in either row order.
TEST(RotateBlocks, EveryBlockWidthGivesTheReferenceBytes) {
  std::mt19937 rng(29);
  for (int bpp : {24, 32})
    for (double angle : {kPi / 6, -kPi / 3, 2.0}) {
      BitmapPtr source = MakeRandomBitmap(230, 61, bpp, bpp == 24, rng);
      BitmapPtr reference = RotateBitmapReference(source.get(), angle, SizeRule::Grow);
      ASSERT_NE(reference, nullptr);
      RotationGeometry g;
      ASSERT_TRUE(ComputeRotationGeometry(230, 61, angle, SizeRule::Grow, &g));
      PickSource pick;
      ASSERT_TRUE(pick.Prepare(*source));
      const SourceView view = ViewOf(pick);
      for (bool vector : {true, false}) {
        SetVectorKernelsAllowed(vector);
        const InteriorSpanKernel interior = ChooseInteriorKernel(view);
        SetVectorKernelsAllowed(true);
        for (std::int32_t columns : {1, 7, 64, 100, 100000}) {
          BitmapPtr out = CreateBitmap(g.outputWidth, g.outputHeight, 32, PixelBuffer::Init::Uninitialized);
          std::memset(out->pixels.data(), 0xA5, out->pixels.size());
          RenderRowsInBlocks(g, view, interior, 0, g.outputHeight, out->RowFromBottom(0),
                             static_cast<std::ptrdiff_t>(out->stride), columns);
          EXPECT_TRUE(SameBitmap(*out, *reference)) << bpp << " bits at " << angle << ", blocks of " << columns;
        }
      }
    }
}

}  // namespace
