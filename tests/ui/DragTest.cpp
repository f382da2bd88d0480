// Turning the picture by dragging on the canvas: the swept angle, the live status text, the
// commit into one turn, the drawn outline and the drag that loses the pointer.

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

TEST_F(DragView, TheOutlineInvertsWhatLiesBeneath) {
  OpenCentred();
  const QImage before = Screen();
  Press(QPoint(200, 200));
  Move(QPoint(250, 150));
  const QImage during = Screen();
  auto inverted = [&](int x, int y) { return (during.pixel(x, y) & 0xFFFFFF) == (~before.pixel(x, y) & 0xFFFFFF); };
  EXPECT_TRUE(inverted(225, 150));  // on the line from the centre to the pointer
  // The source rectangle turned by 90 degrees: a side runs down x = 200 - 30, over the picture
  // and beyond it over the background.
  EXPECT_TRUE(inverted(170, 150));
  EXPECT_TRUE(inverted(170, 190));
  EXPECT_FALSE(inverted(200, 170));

  // Keys leave the drag going; losing the window ends it and the picture comes back as it was.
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
