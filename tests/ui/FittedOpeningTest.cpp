// The first window takes two thirds of the screen; a picture larger than the canvas opens
// fitted, a smaller one at 100 %.

#include <QFile>
#include <QScreen>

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

}  // namespace
