// Show Grid: off at start, lines at the ninths of the visible picture when on (the thirds among
// them), white over a dark shadow, during a drag too, and never in the rendering.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "resources/Resources.h"
#include "session/Flows.h"
#include "tests/ui/WindowFixture.h"

namespace {

class GridView : public WindowFixture {
 protected:
  // A 180 x 90 picture centred in a 400 x 300 client: drawn at (110, 105) to (290, 195).
  void OpenCentred() {
    SetClientSize(QSize(400, 300));
    Open(180, 90, 180, 90);  // one colour: the top-left quarter covers it all
  }
};

TEST_F(GridView, LinesAtTheNinthsOfThePicture) {
  OpenCentred();
  QAction* grid = Window().Action(kCmdShowGrid);
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->isCheckable());
  EXPECT_FALSE(grid->isChecked());
  EXPECT_TRUE(grid->shortcut().isEmpty());
  const QImage plain = Screen();
  EXPECT_EQ(plain.pixel(130, 150), kTopLeft);

  Command(kCmdShowGrid);
  EXPECT_TRUE(grid->isChecked());
  QCoreApplication::processEvents();
  const QImage shown = Screen();
  for (int i = 1; i < 9; ++i) {
    const int x = 110 + 180 * i / 9, y = 105 + 90 * i / 9;
    EXPECT_EQ(shown.pixel(x, 120), 0xFFFFFFFFu) << "column line " << i;
    EXPECT_EQ(shown.pixel(140 + 3, y), 0xFFFFFFFFu) << "row line " << i;
    EXPECT_LT(qGray(shown.pixel(x + 1, 121)), qGray(kTopLeft)) << "shadow of column line " << i;
    EXPECT_EQ(shown.pixel(x + 3, 121), kTopLeft) << "between lines " << i;
  }
  EXPECT_EQ(shown.pixel(50, 50), plain.pixel(50, 50)) << "nothing outside the picture";

  // During a drag as well.
  QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
  QTest::mouseMove(View().viewport(), QPoint(205, 250));
  QCoreApplication::processEvents();
  EXPECT_EQ(Screen().pixel(110 + 60, 120), 0xFFFFFFFFu);
  QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(205, 250));
  Settle();

  // A save holds the picture alone.
  state_.edit.Apply(state_.edit.Params().WithAngle(0.0));
  Command(kCmdZoom100);
  Settle();
  const QString saved = folder_.filePath(QStringLiteral("saved.png"));
  ASSERT_TRUE(SaveImageFile(state_, prompts_, saved.toStdString()));
  const QImage file(saved);
  ASSERT_EQ(file.size(), QSize(180, 90));
  for (int y = 0; y < file.height(); ++y)
    for (int x = 0; x < file.width(); ++x) ASSERT_EQ(file.pixel(x, y), kTopLeft) << x << "," << y;

  Command(kCmdShowGrid);
  QCoreApplication::processEvents();
  EXPECT_EQ(Screen().pixel(110 + 60, 120), kTopLeft);
}

// A picture larger than the canvas: the grid divides the visible part, and stays there while
// the picture scrolls beneath it.
TEST_F(GridView, FollowsTheVisiblePartWhenScrolled) {
  SetClientSize(QSize(360, 270));
  Open(600, 450, 600, 450);
  Command(kCmdZoom100);  // it opened fitted
  Settle();
  ASSERT_GT(HorizontalBar().maximum(), 0);
  const int w = View().ClientSize().width(), h = View().ClientSize().height();  // without the bars
  Command(kCmdShowGrid);
  for (int scroll : {0, 37}) {
    HorizontalBar().setValue(HorizontalBar().value() + scroll);
    QCoreApplication::processEvents();
    const QImage shown = Screen();
    for (int i = 1; i < 9; ++i) {
      EXPECT_EQ(shown.pixel(w * i / 9, 5), 0xFFFFFFFFu) << "column " << i << " after scrolling " << scroll;
      EXPECT_EQ(shown.pixel(5, h * i / 9), 0xFFFFFFFFu) << "row " << i << " after scrolling " << scroll;
      EXPECT_EQ(shown.pixel(w * i / 9 + 3, 5), kTopLeft);
    }
  }
}

TEST_F(GridView, ItemFollowsTheZoomPresetsAfterASeparator) {
  const QList<QAction*> items = Window().Action(kCmdZoom200)->associatedObjects().isEmpty()
                                    ? QList<QAction*>()
                                    : qobject_cast<QMenu*>(Window().Action(kCmdZoom200)->associatedObjects().first())->actions();
  const int at = items.indexOf(Window().Action(kCmdZoom200));
  ASSERT_GE(at, 0);
  ASSERT_GT(items.size(), at + 1);
  EXPECT_TRUE(items[at + 1]->isSeparator());
  EXPECT_TRUE(items.contains(Window().Action(kCmdShowGrid)));
  EXPECT_GT(items.indexOf(Window().Action(kCmdShowGrid)), at + 1);
}

}  // namespace
