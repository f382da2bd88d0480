// The small pieces under the canvas: turning the outline's points and laying the rendering
// over its backdrop the right way up.

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "imaging/BitmapOps.h"
#include "view/ComposedPicture.h"
#include "view/DragGeometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(DragGeometry, PointsTurnCounterClockwiseOnTheScreenAndTruncate) {
  struct Case {
    Point in;
    double t;
    Point out;
  };
  const Case cases[] = {
      {{10, 0}, kPi / 2, {0, -10}},   // right turns to up (y grows downwards)
      {{0, 10}, kPi / 2, {10, 0}},    // down turns to right
      {{10, 0}, kPi, {-10, 0}},
      {{7, 3}, 0.0, {7, 3}},
      {{10, 0}, kPi / 4, {7, -7}},    // 7.07..., truncated toward zero on both signs
      {{-10, 0}, kPi / 4, {-7, 7}},
  };
  for (const Case& c : cases) {
    Point p = c.in;
    RotatePoints(&p, 1, c.t);
    EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y << " by " << c.t;
    EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y << " by " << c.t;
  }
  const Outline outline = SourceOutline(101, 61, 200);
  EXPECT_EQ(outline[0].x, -101);
  EXPECT_EQ(outline[0].y, -61);
  EXPECT_EQ(outline[2].x, 101);
  EXPECT_EQ(outline[2].y, 61);
}

TEST(ComposedPicture, TheRenderingLiesOverItsBackdropTheRightWayUp) {
  // Two rows, bottom-up: the bottom row opaque blue, the top row transparent.
  BitmapPtr rendering = CreateBitmap(2, 2, 32);
  ASSERT_TRUE(rendering);
  for (int x = 0; x < 2; ++x) {
    std::uint8_t* bottom = rendering->RowFromBottom(0) + 4 * x;
    bottom[0] = 255, bottom[1] = 0, bottom[2] = 0, bottom[3] = 255;
    std::uint8_t* top = rendering->RowFromBottom(1) + 4 * x;
    top[0] = 0, top[1] = 0, top[2] = 0, top[3] = 0;
  }
  ComposedPicture picture;
  ASSERT_TRUE(picture.Compose(*rendering, 0x0000FF));
  EXPECT_EQ(picture.Image().pixel(0, 0), 0xFFFF0000u);  // top row: the background
  EXPECT_EQ(picture.Image().pixel(1, 1), 0xFF0000FFu);  // bottom row: the picture

  // Again into the same memory, over the checkerboard (white at the bottom-left).
  ASSERT_TRUE(picture.Compose(*rendering, kNoColor));
  EXPECT_EQ(picture.Image().pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(picture.Image().pixel(0, 1), 0xFF0000FFu);
}

TEST(ComposedPicture, ARenderingThatCannotBeBlendedLeavesTheBackdropShowing) {
  // A 24-bit picture (the opened file's copy, kept when its first rendering failed).
  BitmapPtr rendering = CreateBitmap(3, 2, 24);
  ASSERT_TRUE(rendering);
  for (int y = 0; y < 2; ++y) std::fill_n(rendering->RowFromBottom(y), 9, std::uint8_t{0x40});
  ComposedPicture picture;
  ASSERT_TRUE(picture.Compose(*rendering, 0x00FF00));
  ASSERT_EQ(picture.Image().size(), QSize(3, 2));
  EXPECT_EQ(picture.Image().pixel(2, 0), 0xFF00FF00u);
  ASSERT_TRUE(picture.Compose(*rendering, kNoColor));
  EXPECT_EQ(picture.Image().pixel(0, 1), 0xFFFFFFFFu);  // the checkerboard's white corner
}

}  // namespace
