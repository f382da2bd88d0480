// The canvas's centring, scroll bars and drawing at the zoom rate, read back from the screen.

#include <QWheelEvent>

#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

class CanvasView : public WindowFixture {
 protected:
  QRgb Background() { return View().viewport()->palette().color(QPalette::Button).rgb() | 0xFF000000u; }
  QRgb At(int x, int y) { return Screen().pixel(x, y) | 0xFF000000u; }
  void Step(QScrollBar& bar, QAbstractSlider::SliderAction action) {
    bar.triggerAction(action);
    QCoreApplication::processEvents();
  }
};

TEST_F(CanvasView, AFittingPictureIsCentredWithoutScrollBars) {
  SetClientSize(QSize(400, 300));
  Open(300, 200);
  EXPECT_EQ(View().ScrollX(), -1);
  EXPECT_EQ(View().ScrollY(), -1);
  EXPECT_FALSE(HorizontalBar().isVisible());
  EXPECT_FALSE(VerticalBar().isVisible());
  EXPECT_EQ(At(50, 50), kTopLeft);
  EXPECT_EQ(At(49, 50), Background());
  EXPECT_EQ(At(50, 49), Background());
  EXPECT_EQ(At(349, 249), kBottomRight);
  EXPECT_EQ(At(350, 249), Background());
  EXPECT_EQ(At(349, 250), Background());

  // An odd client width: the left edge is (401 - 300) / 2, truncated.
  SetClientSize(QSize(401, 300));
  EXPECT_EQ(At(50, 200), kBottomLeft);
  EXPECT_EQ(At(49, 200), Background());
}

TEST_F(CanvasView, AZoomedPictureGetsCentredScrollBars) {
  SetClientSize(QSize(400, 300));
  Open(300, 200, 50, 25);
  Command(kCmdZoom200);
  Settle();
  SetClientSize(QSize(400, 300));  // the bars took their room out of the client area
  EXPECT_TRUE(HorizontalBar().isVisible());
  EXPECT_TRUE(VerticalBar().isVisible());
  EXPECT_EQ(HorizontalBar().minimum(), 0);
  EXPECT_EQ(HorizontalBar().maximum(), 201);  // 600 - 400 + 1: the last position a step reaches
  EXPECT_EQ(HorizontalBar().pageStep(), 400);
  EXPECT_EQ(HorizontalBar().value(), 100);
  EXPECT_EQ(VerticalBar().maximum(), 101);
  EXPECT_EQ(VerticalBar().pageStep(), 300);
  EXPECT_EQ(VerticalBar().value(), 50);
  EXPECT_EQ(View().ScrollX(), 100);
  EXPECT_EQ(View().ScrollY(), 50);
  // Drawn at (-100, -50): the client's top-left shows source pixel (50, 25).
  EXPECT_EQ(At(0, 0), kBottomRight);
  EXPECT_EQ(At(399, 299), kBottomRight);
}

TEST_F(CanvasView, StepsMoveByTenOrAPageAndStopAtTheEnds) {
  SetClientSize(QSize(400, 300));
  Open(300, 200);
  Command(kCmdZoom200);
  Settle();
  SetClientSize(QSize(400, 300));
  ASSERT_EQ(View().ScrollX(), 100);

  Step(HorizontalBar(), QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(View().ScrollX(), 110);
  for (int i = 0; i < 20; ++i) Step(HorizontalBar(), QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(View().ScrollX(), 201);
  // One column of background shows beyond the picture's right edge.
  EXPECT_EQ(At(398, 150), kBottomRight);
  EXPECT_EQ(At(399, 150), Background());

  HorizontalBar().setValue(110);
  Step(HorizontalBar(), QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(View().ScrollX(), 0);
  EXPECT_EQ(At(0, 150), kBottomLeft);

  Step(VerticalBar(), QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(View().ScrollY(), 40);
  Step(VerticalBar(), QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(View().ScrollY(), 101);
}

TEST_F(CanvasView, ResizingRecentresAScrolledPicture) {
  SetClientSize(QSize(400, 300));
  Open(300, 200);
  Command(kCmdZoom200);
  Settle();
  HorizontalBar().setValue(0);
  VerticalBar().setValue(0);
  ASSERT_EQ(View().ScrollX(), 0);
  SetClientSize(QSize(300, 250));
  EXPECT_EQ(View().ScrollX(), (600 - 300) / 2);
  EXPECT_EQ(View().ScrollY(), (400 - 250) / 2);
}

TEST_F(CanvasView, PositionsBeyondSixteenBitsAreReached) {
  SetClientSize(QSize(400, 300));
  Open(5000, 10, 4375, 5);
  Command(kCmdZoom100);  // it opened fitted
  Command(kCmdZoomIn, 3);  // 800 %: 40000 pixels across
  Settle();
  SetClientSize(QSize(400, 300));
  EXPECT_EQ(HorizontalBar().maximum(), 40000 - 400 + 1);
  EXPECT_EQ(View().ScrollX(), (40000 - 400) / 2);
  HorizontalBar().setValue(35000);  // a jump of more than a page: drawn afresh
  QCoreApplication::processEvents();
  EXPECT_EQ(View().ScrollX(), 35000);
  const int y = 150;  // the picture is 80 high, centred
  EXPECT_EQ(At(0, y), kBottomRight);  // zoomed column 35000 is source column 4375
  HorizontalBar().setValue(34999);
  QCoreApplication::processEvents();
  EXPECT_EQ(At(0, y), kBottomLeft);
}

TEST_F(CanvasView, AZoomedSizeOfZeroDrawsNothing) {
  SetClientSize(QSize(200, 150));
  Open(5, 5);
  Command(kCmdZoomOut, 4);
  Settle();
  ASSERT_EQ(View().ZoomPercent(), 10);
  const QImage screen = Screen();
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) ASSERT_EQ(screen.pixel(x, y) | 0xFF000000u, Background()) << x << "," << y;
}

void Wheel(QWidget* target, QPoint angleDelta) {
  const QPointF at(10, 10);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &event);
  QCoreApplication::processEvents();
}

TEST_F(CanvasView, TheWheelScrollsTheWayThePictureOverflows) {
  SetClientSize(QSize(400, 300));
  Open(300, 200);
  Command(kCmdZoom200);
  Settle();
  SetClientSize(QSize(400, 300));
  Wheel(View().viewport(), QPoint(0, -120));  // towards the user: down the picture
  EXPECT_GT(View().ScrollY(), 50);
  EXPECT_EQ(View().ScrollX(), 100);

  // Only wider than the client: the plain wheel scrolls sideways.
  Open(1000, 50);
  Command(kCmdZoom100);  // it opened fitted
  Settle();
  ASSERT_EQ(View().ScrollY(), -1);
  const int start = View().ScrollX();
  Wheel(View().viewport(), QPoint(0, -120));
  EXPECT_GT(View().ScrollX(), start);
}

}  // namespace
