// Straighten by Line on the canvas: lines of known tilt at several zoom rates, the level and
// plumb cases, the status texts, the line that waits with its handles and keys, and the ways the
// mode ends without a change.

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
  // A key as the keyboard sends it to the canvas.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&View(), key, modifiers);
    Settle();
  }
  void DoubleClick(QPoint at) {
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, at);
    // What the widget is given for a second press soon after the first.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), Surface()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Surface(), &second);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  }
  QPoint EndOnScreen(int end) {
    const Point p = View().LineEndOnScreen(end);
    return QPoint(p.x, p.y);
  }
  QString Waiting(const char* degrees) {
    return QStringLiteral("Line %1 Degree(s) - Enter to apply, Esc to cancel").arg(QLatin1String(degrees));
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
      EXPECT_TRUE(View().LineWaiting());
      EXPECT_EQ(state_.edit.Params().angle, before) << "nothing turns before the line is applied";
      Key(Qt::Key_Return);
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
  EXPECT_EQ(Window().StatusText(), Waiting("45.00"));
  EXPECT_EQ(Surface()->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
  Key(Qt::Key_Enter);  // the keypad's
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

// The handles move their ends, drawn and taken a little off their centre; the arrows nudge the
// end moved last by a screen pixel, ten with Shift, at any zoom; the line stays on its spot of
// the picture when the zoom changes, and the arrows scroll no more while it waits.
TEST_F(StraightenLine, HandlesAndNudging) {
  SetClientSize(QSize(400, 300));
  Open(600, 400);  // larger than the client: both scroll bars
  Command(kCmdZoom50);
  Settle();
  ASSERT_EQ(HorizontalBar().maximum(), 0);
  Command(kCmdStraightenByLine);
  Draw(QPoint(100, 150), QPoint(300, 150));
  ASSERT_TRUE(View().LineWaiting());
  EXPECT_EQ(Window().StatusText(), Waiting("0.00"));
  const QImage shown = Screen();
  EXPECT_EQ(shown.pixel(100, 150), 0xFFFFFFFFu) << "a handle's white centre";
  EXPECT_EQ(shown.pixel(100 - 4, 150), 0xFF000000u) << "its dark edge";
  EXPECT_EQ(shown.pixel(300 + 4, 150 + 2), 0xFF000000u);

  // Taken 2 pixels off its centre, the start goes where the pointer takes it, not by a jump.
  QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(102, 151));
  QTest::mouseMove(Surface(), QPoint(102, 171));
  QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(102, 171));
  Settle();
  EXPECT_EQ(EndOnScreen(0), QPoint(100, 170));
  EXPECT_EQ(EndOnScreen(1), QPoint(300, 150));
  EXPECT_EQ(Window().StatusText(), Waiting("5.71"));  // atan(20 / 200)

  struct Nudge {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QPoint start;
  } const nudges[] = {
      {Qt::Key_Up, Qt::NoModifier, {100, 169}},    {Qt::Key_Up, Qt::ShiftModifier, {100, 159}},
      {Qt::Key_Left, Qt::NoModifier, {99, 159}},   {Qt::Key_Right, Qt::ShiftModifier, {109, 159}},
      {Qt::Key_Down, Qt::ShiftModifier, {109, 169}},
  };
  for (const Nudge& n : nudges) {
    Key(n.key, n.modifiers);
    EXPECT_EQ(EndOnScreen(0), n.start) << "key " << n.key;
    EXPECT_EQ(EndOnScreen(1), QPoint(300, 150));
  }
  EXPECT_EQ(HorizontalBar().maximum(), 0);

  // The end moved last is the other one after its handle is dragged.
  QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
  QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
  Key(Qt::Key_Down);
  EXPECT_EQ(EndOnScreen(1), QPoint(300, 151));
  EXPECT_EQ(EndOnScreen(0), QPoint(109, 169));

  // At 100 % the line covers twice the screen pixels, on the same spot of the picture, and a
  // nudge is a screen pixel: half of one at 50 %.
  const double tilt50 = RadiansToDegrees(std::atan2(169.0 - 151.0, 300.0 - 109.0));
  Command(kCmdZoom100);
  Settle();
  ASSERT_TRUE(View().LineWaiting());
  ASSERT_GT(HorizontalBar().maximum(), 0);
  const QPoint start = EndOnScreen(0), end = EndOnScreen(1);
  EXPECT_EQ(end.x() - start.x(), 2 * (300 - 109));
  EXPECT_EQ(Window().StatusText(), Waiting(QByteArray::number(tilt50, 'f', 2).constData()));
  const int scroll = HorizontalBar().value();
  Key(Qt::Key_Left);
  EXPECT_EQ(HorizontalBar().value(), scroll) << "the arrows move the line, not the view";
  EXPECT_EQ(EndOnScreen(1), end - QPoint(1, 0));
  EXPECT_EQ(EndOnScreen(0), start);
}

// Enter or a double click applies the line as one step; the first click of the double click
// leaves the line as it was, and a handle pressed again just after its drag is no double click;
// pressing away from the handles draws a new line in its place.
TEST_F(StraightenLine, DoubleClickAppliesOneStep) {
  SetClientSize(QSize(400, 300));
  Open(200, 150);
  Command(kCmdStraightenByLine);
  Draw(QPoint(100, 150), QPoint(300, 130));
  Draw(QPoint(120, 100), QPoint(320, 120));  // the line drawn again, tilted the other way
  ASSERT_TRUE(View().LineWaiting());
  EXPECT_EQ(EndOnScreen(0), QPoint(120, 100));
  // A handle dragged and at once pressed again, as quick as a double click: it goes on moving.
  Draw(QPoint(320, 120), QPoint(320, 130));
  const QPointF handle(320, 130);
  QMouseEvent again(QEvent::MouseButtonDblClick, handle, Surface()->mapToGlobal(handle), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(Surface(), &again);
  QTest::mouseMove(Surface(), QPoint(320, 120));
  QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 120));
  Settle();
  ASSERT_TRUE(View().LineWaiting());
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
  EXPECT_EQ(EndOnScreen(1), QPoint(320, 120));
  DoubleClick(QPoint(200, 200));
  EXPECT_FALSE(View().InLineMode());
  EXPECT_NEAR(RadiansToDegrees(state_.edit.Params().angle), RadiansToDegrees(std::atan2(20.0, 200.0)), 1e-9);
  EXPECT_FALSE(View().Dragging()) << "the double click starts no drag";
  Command(kCmdUndo);
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
  EXPECT_FALSE(Window().Action(kCmdUndo)->isEnabled());
}

// Esc takes the line away, the mode staying for another one; a second Esc ends the mode. Losing
// the window keeps a waiting line; a turn of the picture while it waits takes it away: it lay on
// the old rendering.
TEST_F(StraightenLine, EscapeCancelsTheLineThenTheMode) {
  SetClientSize(QSize(400, 300));
  Open(200, 150);
  const QImage plain = Screen();
  Command(kCmdStraightenByLine);
  Draw(QPoint(100, 150), QPoint(300, 130));
  EXPECT_NE(Screen(), plain);
  // Switching to another window and back, even while a handle is held, keeps the line.
  QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 130));
  QTest::mouseMove(Surface(), QPoint(300, 120));
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(Surface(), &deactivate);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  QTest::mouseMove(Surface(), QPoint(300, 100));
  ASSERT_TRUE(View().LineWaiting());
  EXPECT_EQ(EndOnScreen(1), QPoint(300, 120)) << "the handle no longer follows the pointer";
  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_FALSE(View().LineWaiting());
  EXPECT_TRUE(View().InLineMode());
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Draw a line along something that should be level or upright."));
  EXPECT_EQ(Screen(), plain);
  Key(Qt::Key_Return);
  EXPECT_EQ(state_.edit.Params().angle, 0.0) << "Enter with no line applies nothing";
  EXPECT_TRUE(View().CancelLine());  // as the window's Esc calls it
  EXPECT_FALSE(View().InLineMode());
  EXPECT_FALSE(View().CancelLine());

  Command(kCmdStraightenByLine);
  Draw(QPoint(100, 150), QPoint(300, 130));
  Command(kCmdRotatePlus1);
  Settle();
  EXPECT_FALSE(View().LineWaiting());
  EXPECT_TRUE(View().InLineMode());
  EXPECT_NEAR(RadiansToDegrees(state_.edit.Params().angle), 1.0, 1e-9);
}

// The window's one Esc gives up what is under way, the most recent first: an opening, then the
// waiting line, then the mode; then there is nothing left for it.
TEST_F(StraightenLine, OneEscapeCancelsTheOpeningThenTheLineThenTheMode) {
  SetClientSize(QSize(400, 300));
  Open(200, 150);
  Command(kCmdStraightenByLine);
  Draw(QPoint(100, 150), QPoint(300, 130));
  ASSERT_TRUE(View().LineWaiting());
  Window().OpenPath(WritePicture(QStringLiteral("next.png"), 64, 48));
  ASSERT_TRUE(Window().OpeningInProgress());

  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_FALSE(Window().OpeningInProgress());
  EXPECT_TRUE(View().LineWaiting()) << "the line outlives the opening given up";
  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_FALSE(View().LineWaiting());
  EXPECT_TRUE(View().InLineMode());
  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_FALSE(View().InLineMode());
  EXPECT_FALSE(Window().Escape());
  Settle();
  EXPECT_EQ(state_.document.sourceWidth, 200) << "the picture given up never arrives";
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
}

}  // namespace
