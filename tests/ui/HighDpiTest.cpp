// On a screen of scale 2 (run with QT_SCALE_FACTOR=2; skipped otherwise) the canvas counts in
// physical pixels: at 100 % one picture pixel covers one screen pixel.

#include <numbers>

#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

using HighDpi = WindowFixture;

TEST_F(HighDpi, OnePicturePixelPerPhysicalPixel) {
  if (View().PixelRatio() != 2.0) GTEST_SKIP() << "needs a device pixel ratio of 2";
  SetClientSize(QSize(200, 150));
  ASSERT_EQ(View().ClientSize(), QSize(400, 300));
  Open(300, 200, 150, 100);
  EXPECT_EQ(View().ScrollX(), -1);
  const QImage screen = Screen();
  ASSERT_EQ(screen.size(), QSize(400, 300));
  EXPECT_EQ(screen.pixel(50, 50) | 0xFF000000u, kTopLeft);
  EXPECT_EQ(screen.pixel(199, 50) | 0xFF000000u, kTopLeft);
  EXPECT_EQ(screen.pixel(200, 50) | 0xFF000000u, kTopRight);
  EXPECT_EQ(screen.pixel(349, 249) | 0xFF000000u, kBottomRight);
  EXPECT_NE(screen.pixel(350, 249) | 0xFF000000u, kBottomRight);

  // Zoomed to 200 %: 600 physical pixels across a 400-pixel client.
  Command(kCmdZoom200);
  Settle();
  SetClientSize(QSize(200, 150));
  EXPECT_EQ(HorizontalBar().maximum(), 600 - 400 + 1);
  EXPECT_EQ(View().ScrollX(), 100);

  // The drag's centre is in physical pixels too: (600 / 2 - 100, 400 / 2 - 50) = (200, 150),
  // the logical point (100, 75).
  ASSERT_EQ(View().ScrollY(), 50);
  QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseMove(View().viewport(), QPoint(125, 75));
  QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(125, 75));
  EXPECT_DOUBLE_EQ(state_.edit.Params().angle, kPi / 2);
}

}  // namespace
