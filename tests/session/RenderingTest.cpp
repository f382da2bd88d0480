// The one road to a rendering: its size known before any pixel, its pixels picked, handed
// over band by band, made whole at once or on the worker, always with the engine's bytes; a
// newer rendering giving up an older one, and a turn too large for the memory refused.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "imaging/Rotate.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"
#include "platform/ThreadBudget.h"
#include "session/Rendering.h"

namespace {

BitmapPtr Noise(std::int32_t w, std::int32_t h, int bpp) {
  BitmapPtr b = CreateBitmap(w, h, bpp, PixelBuffer::Init::Zeroed);
  if (!b) return nullptr;
  std::mt19937 rng(3);
  for (std::size_t i = 0; i < b->pixels.size(); ++i) b->pixels.data()[i] = static_cast<std::uint8_t>(rng());
  return b;
}

bool SameBytes(const Bitmap& a, const Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

// The rendering's rows as Bands hands them over, top first, into one top-down block; false
// when the bands do not follow each other from the top to the bottom.
bool CollectBands(const Rendering& rendering, std::vector<std::uint8_t>& rows, int& bands) {
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(rendering.Width());
  rows.assign(rowBytes * static_cast<std::size_t>(rendering.Height()), 0);
  std::int32_t next = 0;
  bands = 0;
  const bool done = rendering.Bands([&](const RenderedBand& band) {
    if (band.top != next || band.rows <= 0) return false;
    for (std::int32_t k = 0; k < band.rows; ++k)
      std::memcpy(rows.data() + rowBytes * static_cast<std::size_t>(band.top + k), band.pixels + k * band.stride,
                  rowBytes);
    next += band.rows;
    ++bands;
    return true;
  });
  return done && next == rendering.Height();
}

std::vector<std::uint8_t> TopDownRows(const Bitmap& b) {
  std::vector<std::uint8_t> rows;
  for (std::int32_t y = b.height - 1; y >= 0; --y) {
    const std::uint8_t* row = b.RowFromBottom(y);
    rows.insert(rows.end(), row, row + 4 * static_cast<std::size_t>(b.width));
  }
  return rows;
}

TEST(Rendering, EveryRoadGivesTheEnginesBytes) {
  struct Case {
    std::int32_t w, h;
    int bpp;
    double angle;
    SizeRule rule;
  };
  // The large one takes several of Bands' own bands.
  const Case cases[] = {{1500, 1000, 24, 0.3, SizeRule::Grow},
                        {61, 47, 32, -2.0, SizeRule::Keep},
                        {90, 70, 24, 0.7, SizeRule::CropToFit},
                        {1, 1, 32, 0.0, SizeRule::Grow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bpp << " bits, angle " << c.angle);
    BitmapPtr source = Noise(c.w, c.h, c.bpp);
    ASSERT_TRUE(source);
    const BitmapPtr expected = RotateBitmap(source.get(), c.angle, c.rule);
    ASSERT_TRUE(expected);
    const std::vector<std::uint8_t> expectedRows = TopDownRows(*expected);
    Rendering rendering;
    ASSERT_EQ(rendering.Set(source.get(), {c.angle, c.rule}), RenderingChange::kChanged);
    EXPECT_EQ(rendering.State(), RenderingState::kPending) << "the size comes first";
    EXPECT_EQ(rendering.Width(), expected->width);
    EXPECT_EQ(rendering.Height(), expected->height);

    // Picked alone: every second column of the bottom and top rows.
    std::vector<std::int32_t> columns;
    for (std::int32_t i = 0; i < expected->width; i += 2) columns.push_back(i);
    const std::int32_t rows[] = {0, expected->height - 1};
    std::vector<std::uint8_t> picked(4 * columns.size() * 2);
    rendering.Pick(columns, rows, picked.data(), static_cast<std::ptrdiff_t>(4 * columns.size()));
    for (std::size_t k = 0; k < 2; ++k)
      for (std::size_t m = 0; m < columns.size(); ++m)
        ASSERT_EQ(std::memcmp(&picked[4 * (k * columns.size() + m)], expected->RowFromBottom(rows[k]) + 4 * columns[m], 4),
                  0);

    std::vector<std::uint8_t> banded;
    int bands = 0;
    ASSERT_TRUE(CollectBands(rendering, banded, bands));
    EXPECT_TRUE(banded == expectedRows) << "rendered band by band";
    if (c.w == 1500) {
      EXPECT_GT(bands, 1);
    }

    const Bitmap* whole = rendering.Whole();
    ASSERT_TRUE(whole);
    EXPECT_TRUE(SameBytes(*whole, *expected));
    EXPECT_EQ(rendering.State(), RenderingState::kWhole);
    ASSERT_TRUE(CollectBands(rendering, banded, bands));
    EXPECT_TRUE(banded == expectedRows) << "read from the whole rendering";
    std::fill(picked.begin(), picked.end(), 0);
    rendering.Pick(columns, rows, picked.data(), static_cast<std::ptrdiff_t>(4 * columns.size()));
    EXPECT_EQ(std::memcmp(&picked[0], expected->RowFromBottom(0), 4), 0);

    // Stopped by the receiver after the first band.
    int calls = 0;
    EXPECT_FALSE(rendering.Bands([&](const RenderedBand&) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
  }
}

TEST(Rendering, TheWorkerGivesUpAnOlderTurnForANewerOne) {
  for (int bpp : {24, 32}) {
    BitmapPtr source = Noise(900, 700, bpp);
    std::atomic<int> finished{0};
    Rendering rendering;
    ASSERT_EQ(rendering.Set(source.get(), {0.4, SizeRule::Grow}), RenderingChange::kChanged);
    rendering.StartWhole([&] { ++finished; });
    ASSERT_EQ(rendering.Set(source.get(), {0.5, SizeRule::Grow}), RenderingChange::kChanged);
    rendering.AcceptFinished();
    EXPECT_EQ(rendering.State(), RenderingState::kPending) << "what arrives for the older turn is never taken";
    rendering.StartWhole([&] { ++finished; });
    const Bitmap* whole = rendering.Whole();  // waits for the worker
    ASSERT_TRUE(whole);
    const BitmapPtr expected = RotateBitmap(source.get(), 0.5, SizeRule::Grow);
    EXPECT_TRUE(SameBytes(*whole, *expected)) << bpp << " bits";
    EXPECT_GE(finished.load(), 1);
    EXPECT_LE(finished.load(), 2);

    // The same turn again keeps what was made; a new source never does.
    EXPECT_EQ(rendering.Set(source.get(), {0.5, SizeRule::Grow}), RenderingChange::kUnchanged);
    EXPECT_EQ(rendering.Whole(), whole);
    rendering.Close();
    EXPECT_EQ(rendering.State(), RenderingState::kEmpty);
    EXPECT_EQ(rendering.Whole(), nullptr);
    EXPECT_EQ(rendering.Width(), 0);
  }
}

// A streamed turn needs only the rows a save holds at once to fit, not the whole turned
// picture; its whole rendering is still refused, and a turn whose rows in flight do not fit is
// refused too.
TEST(Rendering, AStreamedTurnCountsOnlyTheRowsItHolds) {
  // 45 degrees grown: 9192 x 9192, 84.5 Mpx; a streamed save holds about 16.8 Mpx of it.
  BitmapPtr source = CreateBitmap(1000, 12000, 24);
  ASSERT_TRUE(source);
  SetThreadBudget(4);
  struct Case {
    std::uint64_t limit;
    bool streamed;
    RenderingChange expected;
    const char* reason;  // how the refusal begins
  };
  const Case cases[] = {
      {20'000'000, true, RenderingChange::kChanged, ""},
      {20'000'000, false, RenderingChange::kTooLarge, "the turned picture needs "},
      {14'000'000, true, RenderingChange::kTooLarge, "the turned picture, made band by band, needs "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << (c.streamed ? " streamed" : " whole"));
    Rendering rendering;
    (void)TakeFailureReason();
    SetMaxPicturePixelsForTesting(c.limit);
    ASSERT_TRUE(PictureFits(source->width, source->height));
    RenderSettings settings{std::atan(1.0), SizeRule::Grow};
    settings.streamed = c.streamed;
    EXPECT_EQ(rendering.Set(source.get(), settings), c.expected);
    if (c.expected == RenderingChange::kTooLarge) {
      EXPECT_TRUE(rendering.TooLarge());
      EXPECT_EQ(TakeFailureReason().rfind(c.reason, 0), 0u);
    } else {
      EXPECT_FALSE(rendering.TooLarge());
      EXPECT_EQ(rendering.Width(), 9192);
      EXPECT_EQ(rendering.Whole(), nullptr) << "the whole turned picture does not fit";
      std::vector<std::uint8_t> rows(4 * static_cast<std::size_t>(rendering.Width()) * 16);
      rendering.RenderRows(4590, 16, rows.data(), 4 * rendering.Width());
      EXPECT_EQ(rows[4 * 4596 + 3], 255) << "the middle of the row is covered";
      EXPECT_EQ(rows[3], 0) << "its left end is not";
    }
  }
  SetMaxPicturePixelsForTesting(0);
  SetThreadBudget(0);
}

TEST(Rendering, RefusalsLeaveTheRenderingInHand) {
  BitmapPtr source = Noise(100, 100, 24);
  Rendering rendering;
  EXPECT_EQ(rendering.Set(nullptr, {}), RenderingChange::kFailed);
  EXPECT_EQ(rendering.State(), RenderingState::kEmpty);
  ASSERT_EQ(rendering.Set(source.get(), {0.0, SizeRule::Grow}), RenderingChange::kChanged);
  const Bitmap* whole = rendering.Whole();
  ASSERT_TRUE(whole);

  EXPECT_EQ(rendering.Set(source.get(), {std::nan(""), SizeRule::Grow}), RenderingChange::kFailed);
  EXPECT_EQ(rendering.Whole(), whole);

  // Grown at 45 degrees it needs 141 x 141 pixels; the source alone fits.
  SetMaxPicturePixelsForTesting(12000);
  EXPECT_EQ(rendering.Set(source.get(), {std::atan(1.0), SizeRule::Grow}), RenderingChange::kTooLarge);
  SetMaxPicturePixelsForTesting(0);
  EXPECT_EQ(TakeFailureReason().rfind("the turned picture needs ", 0), 0u);
  EXPECT_TRUE(rendering.TooLarge());
  EXPECT_EQ(rendering.State(), RenderingState::kWhole) << "what was shown stays shown";
  EXPECT_EQ(rendering.Width(), 100);
  EXPECT_EQ(rendering.Whole(), nullptr) << "but is not the turn asked for";
  EXPECT_FALSE(rendering.Bands([](const RenderedBand&) { return true; }));

  EXPECT_EQ(rendering.Set(source.get(), {std::atan(1.0), SizeRule::Grow}), RenderingChange::kChanged);
  EXPECT_FALSE(rendering.TooLarge());
  EXPECT_GT(rendering.Width(), 100);
  ASSERT_TRUE(rendering.Whole());

  // Only the whole rendering is kept: the source may go, and the pixels are still there.
  rendering.KeepWholeOnly();
  source.reset();
  EXPECT_EQ(rendering.State(), RenderingState::kWhole);
  std::vector<std::uint8_t> rows;
  int bands = 0;
  EXPECT_TRUE(CollectBands(rendering, rows, bands));
}

}  // namespace
