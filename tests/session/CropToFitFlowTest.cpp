// Crop to fit through the state: the rendering, the reset on opening, and what a save writes.

#include <gtest/gtest.h>

#include "formats/Png.h"
#include "tests/session/FlowFixture.h"
#include "tests/support/PixelAt.h"
#include "session/Render.h"

namespace {

constexpr double kThirtyDegrees = 0.5235987755982988;

using CropToFitFlowTest = FlowFixture;

TEST_F(CropToFitFlowTest, RendersTheCoveredRectangleAndSavesIt) {
  ASSERT_EQ(OpenImageFile(state, prompts, Place("picture.png", "in.png")), 1);
  EXPECT_EQ(state.edit.Params().sizeRule, SizeRule::Grow);
  state.edit.Apply(state.edit.Params().WithAngle(kThirtyDegrees));
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::CropToFit));
  UpdateRotatedImage(state);
  ASSERT_NE(state.rendering.Whole(), nullptr);
  EXPECT_LT(state.rendering.Width(), state.document.sourceWidth);
  EXPECT_LT(state.rendering.Height(), state.document.sourceHeight);
  ASSERT_FALSE(view.statusTexts.empty());
  EXPECT_EQ(view.statusTexts.back(), "Currently 30.00 Degree(s) Rotated. Zoom Rate 100%  |  24 × 24 px");

  // The opaque source leaves no transparent corner, so the PNG comes back opaque throughout.
  const std::string out = Scratch("out.png");
  ASSERT_NE(SaveImageFile(state, prompts, out), 0);
  BitmapPtr saved = LoadPng(out).bitmap;
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->width, state.rendering.Width());
  EXPECT_EQ(saved->height, state.rendering.Height());
  for (int y = 0; y < saved->height; ++y)
    for (int x = 0; x < saved->width; ++x) ASSERT_EQ(PixelAt(*saved, x, y, Rows::FromBottom)[3], 255) << x << "," << y;

  // Opening a picture returns to Grow.
  ASSERT_EQ(OpenImageFile(state, prompts, Place("picture.png", "again.png")), 1);
  EXPECT_EQ(state.edit.Params().sizeRule, SizeRule::Grow);
}

}  // namespace
