// Picked pixels and band-by-band renderings against the whole rendering: the same bytes for
// every depth, row order, angle, size rule and kernel, wherever the pixels lie.

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "ImagingTestUtil.h"
#include "imaging/CpuFeatures.h"
#include "imaging/Rotate.h"
#include "imaging/RotatePick.h"
#include "platform/ThreadBudget.h"
#include "tests/support/PixelAt.h"

namespace {

// Renders random pictures twice and demands equal bytes: once whole through RotateBitmap, and once
// through a PickSource, either as bands of rows or as chosen columns and rows. A picture is
// prepared once and then read for every angle; the geometry comes from the same size, angle and
// rule as the whole rendering, so positions in both mean the same pixel. The fixture switches the
// vector kernels for each run. Fixed random seeds make a failure repeatable.
constexpr double kPi = std::numbers::pi;

struct PickCase {
  std::int32_t w, h;
  int bpp;
  bool topDown;
};

// Besides ordinary sizes there are single pixels, single columns and thin strips, and widths such
// as 31 at 24 bits, whose 93 bytes of pixels are no multiple of four.
const PickCase kCases[] = {{67, 41, 32, false}, {53, 70, 32, true}, {64, 37, 24, false}, {31, 90, 24, true},
                           {45, 45, 8, false},  {40, 29, 16, true}, {1, 1, 32, false},   {1, 57, 24, false},
                           {300, 7, 32, false}, {7, 300, 24, true}};
// In radians: whole quarter turns, ordinary slants, a tenth of a degree (kPi / 1800), and 1e6,
// which is many thousand full turns.
const double kAngles[] = {0.0, kPi / 2, -kPi, kPi / 6, 0.3, -1.1, 2.5, kPi / 1800, 1e6};

BitmapPtr WholeByBands(const PickSource& source, const RotationGeometry& g, std::int32_t band) {
  BitmapPtr out = CreateBitmap(g.outputWidth, g.outputHeight, 32, PixelBuffer::Init::Uninitialized);
  if (!out) return nullptr;
  // Leftover bytes would show wherever a row is not written in full.
  std::memset(out->pixels.data(), 0xA5, out->pixels.size());
  SetThreadBudget(3);
  // The last band is cut to the rows left: height 41 in bands of 9 starts at 0, 9, 18, 27 and 36,
  // and the last holds 5 rows.
  for (std::int32_t first = 0; first < g.outputHeight; first += band)
    RotateRowsInto(source, g, first, std::min(band, g.outputHeight - first), out->RowFromBottom(first),
                   static_cast<std::ptrdiff_t>(out->stride));
  SetThreadBudget(0);
  return out;
}

class RotatePick : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetVectorKernelsAllowed(GetParam()); }
  // The setting outlives the test object, so it is put back here, which also happens after a
  // failed ASSERT.
  void TearDown() override { SetVectorKernelsAllowed(true); }
};

TEST_P(RotatePick, BandsMakeTheWholeRendering) {
  std::mt19937 rng(7);
  for (const PickCase& c : kCases) {
    BitmapPtr source = MakeRandomBitmap(c.w, c.h, c.bpp, c.topDown, rng);
    ASSERT_NE(source, nullptr);
    PickSource pick;
    ASSERT_TRUE(pick.Prepare(*source));
    for (double angle : kAngles)
      for (SizeRule rule : {SizeRule::Keep, SizeRule::Grow, SizeRule::CropToFit}) {
        RotationGeometry g;
        ASSERT_TRUE(ComputeRotationGeometry(c.w, c.h, angle, rule, &g));
        BitmapPtr whole = RotateBitmap(source.get(), angle, rule);
        // Heights run from 1 to 9; a height of 0 would keep the band loop from ever advancing.
        BitmapPtr bands = WholeByBands(pick, g, 1 + static_cast<std::int32_t>(rng() % 9));
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(bands, nullptr);
        EXPECT_TRUE(SameBitmap(*whole, *bands))
            << c.w << "x" << c.h << " " << c.bpp << " bits" << (c.topDown ? " top-down" : "") << " angle " << angle
            << " rule " << static_cast<int>(rule);
      }
  }
}

// Columns as a canvas picks them: runs of neighbours (100 %), repeats (zoomed in), gaps
// (zoomed out), and a scattered few.
std::vector<std::int32_t> ColumnsOf(int kind, std::int32_t width, std::mt19937& rng) {
  std::vector<std::int32_t> columns;
  // The break below is the only way out. Kind 3 never reaches width, so the x > 400 limit ends it
  // after 401 draws; width must be positive, or its modulo divides by zero. For width 10, kind 1
  // gives 30 entries, each column three times, and kind 2 gives 0, 3, 7.
  for (std::int32_t x = 0;; ++x) {
    std::int64_t i = 0;
    switch (kind) {
      case 0: i = x; break;
      case 1: i = x / 3; break;
      case 2: i = std::int64_t{x} * 7 / 2; break;
      default: i = static_cast<std::int64_t>(rng() % static_cast<unsigned>(width)); break;
    }
    if (i >= width || x > 400) break;
    columns.push_back(static_cast<std::int32_t>(i));
  }
  return columns;
}

TEST_P(RotatePick, PickedPixelsAreTheWholeRenderingsPixels) {
  std::mt19937 rng(11);
  for (const PickCase& c : kCases) {
    BitmapPtr source = MakeRandomBitmap(c.w, c.h, c.bpp, c.topDown, rng);
    PickSource pick;
    ASSERT_TRUE(pick.Prepare(*source));
    for (double angle : kAngles) {
      // Cropped to fit where the case's number says so, grown otherwise.
      const SizeRule rule = (c.w + c.h) % 2 == 0 ? SizeRule::CropToFit : SizeRule::Grow;
      RotationGeometry g;
      ASSERT_TRUE(ComputeRotationGeometry(c.w, c.h, angle, rule, &g));
      BitmapPtr whole = RotateBitmap(source.get(), angle, rule);
      ASSERT_NE(whole, nullptr);
      for (int kind = 0; kind < 4; ++kind) {
        const std::vector<std::int32_t> columns = ColumnsOf(kind, g.outputWidth, rng);
        // Rows take the opposite kind, so neighbouring columns meet scattered rows and repeated
        // columns meet gaps.
        const std::vector<std::int32_t> rows = ColumnsOf(3 - kind, g.outputHeight, rng);
        std::vector<std::uint8_t> out(columns.size() * rows.size() * 4 + 4);
        RotatePicked(pick, g, columns, rows, out.data(), static_cast<std::ptrdiff_t>(columns.size() * 4));
        for (std::size_t k = 0; k < rows.size(); ++k)
          for (std::size_t m = 0; m < columns.size(); ++m) {
            std::uint32_t picked;
            // Picked rows are packed without padding: with 30 columns, k = 1 and m = 2 lie at byte
            // 128.
            std::memcpy(&picked, out.data() + (k * columns.size() + m) * 4, 4);
            ASSERT_EQ(picked, Word(PixelAt(*whole, columns[m], rows[k], Rows::FromBottom)))
                << c.w << "x" << c.h << " " << c.bpp << " bits angle " << angle << " kind " << kind << " at "
                << columns[m] << "," << rows[k];
          }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RotatePick, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Portable"; });

TEST(PickSourceTest, RefusesWhatTheEngineCannotRead) {
  Bitmap empty;
  PickSource pick;
  EXPECT_FALSE(pick.Prepare(empty));
  // A refused picture leaves no original behind to read from.
  EXPECT_EQ(pick.Original(), nullptr);
}

}  // namespace
