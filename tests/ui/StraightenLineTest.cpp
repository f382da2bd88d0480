// Straighten by Line on the canvas: lines of known tilt at several zoom rates, the level and
// plumb cases, the status texts, and the ways the mode ends without a change.

#include <QAction>
#include <cmath>

#include "resources/Resources.h"
#include "session/AngleText.h"
#include "tests/ui/WindowFixture.h"

namespace {

class StraightenLine : public WindowFixture {
 protected:
  QWidget* Surface() { return View().viewport(); }
  void Draw(QPoint from, QPoint to) {
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(Surface(), (from + to) / 2);
    QTest::mouseMove(Surface(), to);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, to);
    Settle();
  }
};

TEST_F(StraightenLine, KnownTiltsAtEachZoom) {
  // Client pixels, y down.
  const QPoint deltas[] = {{120, -13}, {90, 31}, {-75, 40}, {12, -110}, {-9, -100}, {60, -66}, {70, 0}};
  SetClientSize(QSize(420, 320));
  // 301 x 201 does not halve evenly: at 50 % the zoomed picture is 150 x 100, and the line is
  // measured in picture pixels, not screen pixels.
  OpenAndWait(WritePicture(QStringLiteral("photo.png"), 301, 201));
  Settle();
  for (int zoomCommand : {kCmdZoom50, kCmdZoom100, kCmdZoom200}) {
    Command(zoomCommand);
    Settle();
    for (const QPoint& d : deltas) {
      state_.edit.Apply(state_.edit.Params().WithAngle(0.0));
      Command(kCmdRotatePlus10);  // a grown rendering, larger than the picture
      Settle();
      const double before = state_.edit.Params().angle;
      // The line lies on the rendering as displayed.
      const int w = state_.rendering.Width(), h = state_.rendering.Height(), zoom = View().ZoomPercent();
      const double sx = double(w) / (w * zoom / 100), sy = double(h) / (h * zoom / 100);
      Command(kCmdStraightenByLine);
      ASSERT_TRUE(View().InLineMode());
      const QPoint from(170, 180);
      Draw(from, from + d);
      EXPECT_FALSE(View().InLineMode());
      double tilt = RadiansToDegrees(std::atan2(-d.y() * sy, d.x() * sx));
      if (tilt > 90) tilt -= 180;
      if (tilt <= -90) tilt += 180;
      const double turn = std::fabs(tilt) <= 45 ? tilt : tilt - std::copysign(90.0, tilt);
      EXPECT_NEAR(RadiansToDegrees(state_.edit.Params().angle), RadiansToDegrees(before) - turn, 0.01)
          << "zoom " << View().ZoomPercent() << " line " << d.x() << "," << d.y();
    }
  }
}

TEST_F(StraightenLine, PromptLiveTiltAndCursor) {
  EXPECT_FALSE(Window().Action(kCmdStraightenByLine)->isEnabled());
  SetClientSize(QSize(400, 300));
  Open(200, 150);
  ASSERT_TRUE(Window().Action(kCmdStraightenByLine)->isEnabled());
  EXPECT_EQ(Window().Action(kCmdStraightenByLine)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  Command(kCmdStraightenByLine);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Draw a line along something that should be level or upright."));
  EXPECT_EQ(Surface()->cursor().shape(), Qt::CrossCursor);
  QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
  QTest::mouseMove(Surface(), QPoint(200, 50));
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Line 45.00 Degree(s)"));
  EXPECT_FALSE(View().Dragging()) << "drawing a line is not a drag rotation";
  QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 50));
  Settle();
  EXPECT_NE(Surface()->cursor().shape(), Qt::CrossCursor);
  EXPECT_NEAR(RadiansToDegrees(state_.edit.Params().angle), -45.0, 1e-9);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently -45.00 Degree(s) Rotated. Zoom Rate 100%  |  247 × 247 px"));
}

TEST_F(StraightenLine, EndsWithoutAChange) {
  SetClientSize(QSize(400, 300));
  Open(200, 150);
  Command(kCmdRotatePlus10);
  Settle();
  const double angle = state_.edit.Params().angle;

  Command(kCmdStraightenByLine);  // Esc
  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_FALSE(View().InLineMode());
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 10.00 Degree(s) Rotated. Zoom Rate 100%  |  223 × 182 px"));

  Command(kCmdStraightenByLine);  // a click without movement
  Draw(QPoint(150, 150), QPoint(150, 150));
  EXPECT_FALSE(View().InLineMode());

  Command(kCmdStraightenByLine);  // the pointer lost during the line
  QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  View().CancelDrag();
  EXPECT_FALSE(View().InLineMode());
  QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 120));
  Settle();
  EXPECT_EQ(state_.edit.Params().angle, angle);

  // Afterwards a plain drag turns the picture again.
  QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
  EXPECT_TRUE(View().Dragging());
  QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
  Settle();
  EXPECT_NE(state_.edit.Params().angle, angle);
}

}  // namespace
