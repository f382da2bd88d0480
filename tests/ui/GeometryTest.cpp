// The small pieces under the canvas: turning the outline's points.

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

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

}  // namespace
