// The first window takes two thirds of the screen; a picture larger than the canvas opens
// fitted, a smaller one at 100 %.

#include <QFile>
#include <QScreen>
#include <QWheelEvent>

#include "app/Settings.h"
#include "tests/ui/WindowFixture.h"
#include "view/CanvasGeometry.h"

namespace {

TEST(FirstWindow, TakesTwoThirdsOfTheScreensRoom) {
  QFile::remove(SettingsFilePath());  // no size of an earlier run to restore
  AppState state;
  ScriptedPrompts prompts;
  MainWindow window(state, prompts);
  ASSERT_NE(window.screen(), nullptr);
  const QSize room = window.screen()->availableGeometry().size();
  EXPECT_EQ(window.size(), room * 2 / 3);
  EXPECT_GT(window.width(), 500);
}

class FittedOpening : public WindowFixture {};

TEST_F(FittedOpening, ALargerPictureOpensFittedASmallerOneAtFullSize) {
  struct Case {
    int width, height;
    bool fitted;
  };
  const Case cases[] = {{1600, 300, true}, {300, 1200, true}, {4000, 3000, true}, {120, 90, false}};
  for (const Case& c : cases) {
    Open(c.width, c.height);
    const QSize room = View().ClientSizeWithoutScrollBars();
    const int zoom = View().ZoomPercent();
    if (!c.fitted) {
      EXPECT_EQ(zoom, 100) << c.width;
      continue;
    }
    EXPECT_LT(zoom, 100) << c.width;
    EXPECT_LE(ZoomedLength(c.width, zoom), room.width()) << c.width;
    EXPECT_LE(ZoomedLength(c.height, zoom), room.height()) << c.width;
    EXPECT_TRUE(ZoomedLength(c.width, zoom + 1) > room.width() || ZoomedLength(c.height, zoom + 1) > room.height())
        << "the largest rate that fits: " << c.width;
    EXPECT_EQ(HorizontalBar().maximum(), 0);
    EXPECT_EQ(VerticalBar().maximum(), 0);
    EXPECT_TRUE(Window().StatusText().contains(QStringLiteral("Zoom Rate %1%").arg(zoom)));
  }
}

// Ctrl+wheel from the fitted view keeps the picture's point under the pointer, along an axis
// the zoomed picture still fits as well as along one it now overflows; near the viewport's
// edge the picture stays whole in it.
TEST_F(FittedOpening, CtrlWheelKeepsThePointUnderThePointerWhereThePictureFits) {
  Open(1600, 300);  // wide: fitted, it leaves room above and below
  const auto pointAt = [this](QPoint at) {
    const QSize client = View().ClientSize();
    const int zoom = View().ZoomPercent();
    const double x = (at.x() - PictureEdge(client.width(), ZoomedLength(1600, zoom), View().ScrollX())) * 100.0 / zoom;
    const double y = (at.y() - PictureEdge(client.height(), ZoomedLength(300, zoom), View().ScrollY())) * 100.0 / zoom;
    return QPointF(x, y);
  };
  const auto wheel = [this](QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(View().viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(View().viewport(), &event);
    Settle();
  };
  const int fitted = View().ZoomPercent();
  const int middle = View().ClientSize().height() / 2;
  const QPoint pointer(120, middle + 20);
  const QPointF spot = pointAt(pointer);
  wheel(pointer, 120);
  ASSERT_GT(View().ZoomPercent(), fitted);
  ASSERT_GT(HorizontalBar().maximum(), 0);
  ASSERT_EQ(VerticalBar().maximum(), 0) << "the picture still fits from top to bottom";
  const double pixel = 100.0 / View().ZoomPercent();  // one screen pixel on the picture
  EXPECT_NEAR(pointAt(pointer).x(), spot.x(), pixel);
  EXPECT_NEAR(pointAt(pointer).y(), spot.y(), pixel);
  wheel(pointer, -120);
  EXPECT_EQ(View().ZoomPercent(), fitted);
  EXPECT_NEAR(pointAt(pointer).y(), spot.y(), 100.0 / fitted);

  // The picture's top edge under the pointer at the viewport's top: it cannot leave the viewport.
  wheel(QPoint(120, 1), 120);
  const QSize client = View().ClientSize();
  const int edge = PictureEdge(client.height(), ZoomedLength(300, View().ZoomPercent()), View().ScrollY());
  EXPECT_GE(edge, 0);
  EXPECT_LE(edge + ZoomedLength(300, View().ZoomPercent()), client.height());
}

}  // namespace
