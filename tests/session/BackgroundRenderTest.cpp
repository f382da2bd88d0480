// The window's road without the window: the size known before any rendering, the whole
// rendering made on the worker with the engine's bytes, a newer request giving up an older
// one, and a rendering no longer current never stored.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>

#include "imaging/Rotate.h"
#include "platform/PictureLimit.h"
#include "resources/Resources.h"
#include "session/BackgroundRender.h"
#include "session/Render.h"
#include "session/ViewRender.h"
#include "tests/session/Recording.h"

namespace {

BitmapPtr Noise(std::int32_t w, std::int32_t h, int bpp) {
  BitmapPtr b = CreateBitmap(w, h, bpp, PixelBuffer::Init::Zeroed);
  std::mt19937 rng(3);
  for (std::size_t i = 0; i < b->pixels.size(); ++i) b->pixels.data()[i] = static_cast<std::uint8_t>(rng());
  return b;
}

bool SameBytes(const Bitmap& a, const Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

TEST(BackgroundRender, ANewerRequestGivesUpTheOlderAndGetsTheEnginesBytes) {
  for (int bpp : {24, 32}) {
    BitmapPtr source = Noise(900, 700, bpp);
    auto pick = std::make_shared<PickSource>();
    ASSERT_TRUE(pick->Prepare(*source));
    std::atomic<int> finished{0};
    BackgroundRender worker([&] { ++finished; });
    RotationGeometry first, second;
    ASSERT_TRUE(ComputeRotationGeometry(900, 700, 0.4, 1, &first));
    ASSERT_TRUE(ComputeRotationGeometry(900, 700, 0.5, 1, &second));
    worker.Start(1, pick, first, nullptr);
    worker.Start(2, pick, second, nullptr);
    BitmapPtr rendering = worker.Take(2, true);
    EXPECT_EQ(worker.Take(1, true), nullptr) << "given up";
    ASSERT_NE(rendering, nullptr);
    BitmapPtr expected = RotateBitmap(source.get(), 0.5, 1);
    EXPECT_TRUE(SameBytes(*rendering, *expected)) << bpp << " bits";
    EXPECT_EQ(worker.Take(2, false), nullptr) << "taken once";

    // A cancelled request yields nothing, and the worker lets go of the source.
    worker.Start(3, pick, first, std::move(rendering));
    worker.Stop();
    EXPECT_EQ(worker.Take(3, true), nullptr);
    EXPECT_LE(finished.load(), 2);
  }
}

TEST(ViewRender, TheSizeComesFirstAndTheWholeRenderingWhenAskedFor) {
  AppState state;
  state.document.sourceBitmap = Noise(120, 80, 24);
  state.document.sourceWidth = 120;
  state.document.sourceHeight = 80;
  UpdateRotatedImage(state);
  ASSERT_NE(state.rotatedBitmap, nullptr);
  ViewRender road(state, [] {});
  road.Adopt();
  ASSERT_NE(road.Source(), nullptr);

  // Only the zoom changed: the rendering stays current and is kept.
  const Bitmap* kept = state.rotatedBitmap.get();
  state.zoomPercent = 50;
  ASSERT_TRUE(road.Update());
  EXPECT_EQ(state.rotatedBitmap.get(), kept);

  // A turn: the size is known at once, the old rendering leaves the state.
  state.edit.Apply(state.edit.Params().WithAngle(0.7));
  ASSERT_TRUE(road.Update());
  EXPECT_EQ(state.rotatedBitmap, nullptr);
  RotationGeometry g;
  ASSERT_TRUE(CurrentGeometry(state, &g));
  EXPECT_EQ(state.rotatedWidth, g.outputWidth);
  EXPECT_EQ(state.rotatedHeight, g.outputHeight);

  // Started in the background, then turned again before it was taken: what arrives for the
  // older turn is never stored.
  road.StartWhole();
  state.edit.Apply(state.edit.Params().WithAngle(0.9));
  ASSERT_TRUE(road.Update());
  road.AcceptFinished();
  EXPECT_EQ(state.rotatedBitmap, nullptr);
  ASSERT_TRUE(road.MakeWhole());
  BitmapPtr expected = RotateBitmap(state.document.sourceBitmap.get(), 0.9, 1);
  EXPECT_TRUE(SameBytes(*state.rotatedBitmap, *expected));

  // An angle that is not finite changes nothing.
  state.edit.Apply(state.edit.Params().WithAngle(std::nan("")));
  EXPECT_FALSE(road.Update());
  EXPECT_NE(state.rotatedBitmap, nullptr);

  // Nor does a turn too large for the memory this process may use, and the status bar says so.
  RecordingView view;
  state.view = &view;
  const std::int32_t width = state.rotatedWidth;
  SetMaxPicturePixelsForTesting(12000);
  state.edit.Apply(state.edit.Params().WithAngle(0.8));
  EXPECT_FALSE(road.Update());
  SetMaxPicturePixelsForTesting(0);
  EXPECT_NE(state.rotatedBitmap, nullptr);
  EXPECT_EQ(state.rotatedWidth, width);
  ASSERT_FALSE(view.statusTexts.empty());
  EXPECT_EQ(view.statusTexts.back(), LoadResString(StringId::TurnTooLarge));
}

}  // namespace
