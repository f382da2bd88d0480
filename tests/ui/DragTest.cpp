// Turning the picture by dragging on the canvas: the swept angle, the live status text, the
// commit into one turn, the picture turning live under the drawn outline and the drag that
// loses the pointer.

#include <cmath>
#include <numbers>

#include "session/AngleText.h"
#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

class DragView : public WindowFixture {
 protected:
  // A 100 x 60 picture in a 400 x 300 client: centred, its centre at (200, 150).
  void OpenCentred() {
    SetClientSize(QSize(400, 300));
    Open(100, 60, 50, 30);
  }
  QWidget* Surface() { return View().viewport(); }
  void Press(QPoint p) { QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, p); }
  void Move(QPoint p) { QTest::mouseMove(Surface(), p); }
  void Release(QPoint p) {
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, p);
    Settle();
  }
  QString Status(const char* degrees, int width, int height) {
    return QStringLiteral("Currently %1 Degree(s) Rotated. Zoom Rate %2%  |  %3 × %4 px")
        .arg(degrees)
        .arg(View().ZoomPercent())
        .arg(width)
        .arg(height);
  }
};

TEST_F(DragView, AQuarterTurnCounterClockwiseAddsHalfPi) {
  OpenCentred();
  Press(QPoint(200, 200));  // straight below the centre
  EXPECT_TRUE(View().Dragging());
  Move(QPoint(250, 150));  // straight right of it
  EXPECT_DOUBLE_EQ(View().DragAngle(), kPi / 2);
  EXPECT_EQ(Window().StatusText(), Status("90.00", 60, 100));
  EXPECT_EQ(state_.edit.Params().angle, 0.0);  // nothing turns before the release
  Release(QPoint(250, 150));
  EXPECT_FALSE(View().Dragging());
  EXPECT_DOUBLE_EQ(state_.edit.Params().angle, kPi / 2);
  EXPECT_EQ(Window().StatusText(), Status("90.00", 60, 100));
}

TEST_F(DragView, GoingBackClockwisePastTheStartIsASmallClockwiseTurn) {
  OpenCentred();
  Press(QPoint(200, 200));
  Move(QPoint(250, 150));
  Move(QPoint(199, 200));
  EXPECT_LT(View().DragAngle(), 2 * kPi);
  EXPECT_GT(View().DragAngle(), 2 * kPi - 0.05);
  Release(QPoint(199, 200));
  EXPECT_GT(state_.edit.Params().angle, 2 * kPi - 0.05);
}

TEST_F(DragView, AClickCommitsNoSweepButReducesTheAngle) {
  OpenCentred();
  Command(kCmdRotateMinus10);
  Settle();
  Press(QPoint(260, 170));
  Release(QPoint(260, 170));
  EXPECT_EQ(state_.edit.Params().angle, std::fmod(-0.17453292519943295 + 2 * kPi, 2 * kPi));
  EXPECT_EQ(Window().StatusText(), Status("350.00", 109, 76));
}

TEST_F(DragView, ThePictureCentreHasNoDirection) {
  OpenCentred();
  Press(QPoint(200, 200));
  Release(QPoint(200, 150));  // released on the centre
  EXPECT_EQ(state_.edit.Params().angle, 0.0);

  Press(QPoint(200, 150));  // started on the centre
  Move(QPoint(250, 150));
  EXPECT_EQ(View().DragAngle(), 0.0);
  Release(QPoint(260, 100));
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
}

TEST_F(DragView, TheLiveTextIsNotReducedButTheCommitIs) {
  OpenCentred();
  state_.edit.Apply(state_.edit.Params().WithAngle(DegreesToRadians(300)));
  Press(QPoint(200, 200));
  Move(QPoint(250, 150));
  EXPECT_EQ(Window().StatusText(), Status("390.00", 117, 102));
  Release(QPoint(250, 150));
  EXPECT_NEAR(state_.edit.Params().angle, DegreesToRadians(30), 1e-12);
  EXPECT_EQ(Window().StatusText(), Status("30.00", 117, 102));
}

TEST_F(DragView, TheSecondPressOfADoubleClickStartsADrag) {
  OpenCentred();
  Press(QPoint(200, 200));
  Release(QPoint(200, 200));
  // What the widget is given for a second press soon after the first.
  const QPointF at(200, 200);
  QMouseEvent second(QEvent::MouseButtonDblClick, at, Surface()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  QCoreApplication::sendEvent(Surface(), &second);
  EXPECT_TRUE(View().Dragging());
  Move(QPoint(250, 150));
  Release(QPoint(250, 150));
  EXPECT_DOUBLE_EQ(state_.edit.Params().angle, kPi / 2);
}

TEST_F(DragView, WithNoPictureThePressDoesNothing) {
  SetClientSize(QSize(400, 300));
  Press(QPoint(200, 200));
  EXPECT_FALSE(View().Dragging());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(QPoint(250, 150));
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Ready"));
}

TEST_F(DragView, AScrolledPictureTurnsAroundItsOwnCentre) {
  SetClientSize(QSize(400, 300));
  Open(300, 200);
  Command(kCmdZoom200);
  Settle();
  SetClientSize(QSize(400, 300));
  HorizontalBar().setValue(0);  // centre x: 600 / 2 - 0
  QCoreApplication::processEvents();
  ASSERT_EQ(View().ScrollY(), 50);  // centre y: 400 / 2 - 50
  Press(QPoint(300, 200));
  Release(QPoint(350, 150));
  EXPECT_DOUBLE_EQ(state_.edit.Params().angle, kPi / 2);
}

// During the drag the picture itself turns under the pointer, and the outline inverts what lies
// beneath it; the release leaves the same picture in place.
TEST_F(DragView, ThePictureTurnsLiveUnderTheOutline) {
  OpenCentred();  // drawn over x 150..249, y 120..179
  const QImage before = Screen();
  const QRgb backdrop = before.pixel(5, 5);
  Press(QPoint(200, 200));
  EXPECT_EQ(Screen().pixel(185, 115), backdrop) << "a press alone turns nothing";
  Move(QPoint(250, 150));  // a quarter turn counter-clockwise: 60 x 100 over x 170..229, y 100..199
  const QImage during = Screen();
  // Each quarter a quarter turn on: the top-right one now at the top left, and so on.
  struct Spot {
    QPoint at;
    QRgb colour;
  } const spots[] = {{{185, 115}, kTopRight}, {{215, 115}, kBottomRight}, {{185, 185}, kTopLeft},
                     {{215, 185}, kBottomLeft}, {{160, 140}, backdrop},   {{240, 160}, backdrop}};
  for (const Spot& spot : spots)
    EXPECT_EQ(during.pixel(spot.at), spot.colour) << spot.at.x() << "," << spot.at.y();
  // The outline's left side runs down x = 200 - 30, the turned picture's first column, and on
  // down over the backdrop.
  EXPECT_EQ(during.pixel(170, 185) & 0xFFFFFF, ~kTopLeft & 0xFFFFFF);
  EXPECT_EQ(during.pixel(171, 185), kTopLeft);

  Release(QPoint(250, 150));
  const QImage after = Screen();
  for (const Spot& spot : spots) EXPECT_EQ(after.pixel(spot.at), spot.colour) << spot.at.x() << "," << spot.at.y();
  EXPECT_EQ(after.pixel(170, 185), kTopLeft);
  EXPECT_EQ(during.pixel(225, 150) & 0xFFFFFF, ~after.pixel(225, 150) & 0xFFFFFFu) << "the line to the pointer";
}

// Keys leave the drag going; losing the window ends it and the picture comes back as it was.
TEST_F(DragView, LosingTheWindowPutsThePictureBack) {
  OpenCentred();
  const QImage before = Screen();
  Press(QPoint(200, 200));
  Move(QPoint(250, 150));
  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_TRUE(View().Dragging());
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(Surface(), &deactivate);
  EXPECT_FALSE(View().Dragging());
  EXPECT_EQ(Screen(), before);
}

TEST_F(DragView, LosingThePointerEndsTheDragWithoutTurning) {
  OpenCentred();
  Press(QPoint(200, 200));
  Move(QPoint(250, 150));
  QWidget other;
  other.show();
  other.grabMouse();  // another window takes the pointer
  Release(QPoint(250, 150));
  other.releaseMouse();
  EXPECT_FALSE(View().Dragging());
  EXPECT_EQ(state_.edit.Params().angle, 0.0);

  Press(QPoint(200, 200));
  Move(QPoint(250, 150));
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(Surface(), &deactivate);
  EXPECT_FALSE(View().Dragging());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(QPoint(250, 150));
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
}

}  // namespace
