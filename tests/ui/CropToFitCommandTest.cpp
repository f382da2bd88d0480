// Crop to Fit in the window: its place in the menu, its check beside Grow's, and the rendering.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

using CropToFitWindow = WindowFixture;

TEST_F(CropToFitWindow, GrowAndCropToFitExcludeEachOther) {
  Open(60, 40);
  QAction* grow = Window().Action(kCmdGrow);
  QAction* crop = Window().Action(kCmdCropToFit);
  ASSERT_NE(crop, nullptr);
  EXPECT_TRUE(crop->isCheckable());
  EXPECT_EQ(crop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_TRUE(grow->isChecked());
  EXPECT_FALSE(crop->isChecked());

  Command(kCmdRotatePlus30);
  Command(kCmdCropToFit);  // on: grow goes off
  Settle();
  EXPECT_TRUE(crop->isChecked());
  EXPECT_FALSE(grow->isChecked());
  EXPECT_LT(state_.rendering.Width(), 60);
  EXPECT_LT(state_.rendering.Height(), 40);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 30.00 Degree(s) Rotated. Zoom Rate 100%  |  39 × 25 px"));
  // On screen every pixel of the rendering is the picture's: no checkerboard in its corners.
  const QImage screen = Screen();
  const QSize client = View().ClientSize();
  const int left = (client.width() - state_.rendering.Width()) / 2, top = (client.height() - state_.rendering.Height()) / 2;
  for (const QPoint corner : {QPoint(left, top), QPoint(left + state_.rendering.Width() - 1, top),
                              QPoint(left, top + state_.rendering.Height() - 1),
                              QPoint(left + state_.rendering.Width() - 1, top + state_.rendering.Height() - 1)}) {
    const QRgb pixel = screen.pixel(corner);
    EXPECT_TRUE(pixel == kTopLeft || pixel == kTopRight || pixel == kBottomLeft || pixel == kBottomRight)
        << corner.x() << "," << corner.y() << " " << std::hex << pixel;
  }

  Command(kCmdGrow);  // on: crop to fit goes off
  Settle();
  EXPECT_TRUE(grow->isChecked());
  EXPECT_FALSE(crop->isChecked());
  EXPECT_GT(state_.rendering.Width(), 60);

  Command(kCmdCropToFit);
  Command(kCmdCropToFit);  // both off: the size is kept
  Settle();
  EXPECT_FALSE(grow->isChecked());
  EXPECT_FALSE(crop->isChecked());
  EXPECT_EQ(state_.rendering.Width(), 60);
  EXPECT_EQ(state_.rendering.Height(), 40);
}

TEST_F(CropToFitWindow, ItemFollowsGrowAfterASeparator) {
  for (QAction* menuAction : Window().menuBar()->actions()) {
    const QList<QAction*> items = menuAction->menu()->actions();
    for (int i = 0; i < items.size(); ++i) {
      if (items[i] != Window().Action(kCmdGrow)) continue;
      ASSERT_GE(items.size(), i + 3);
      EXPECT_TRUE(items[i + 1]->isSeparator());
      EXPECT_EQ(items[i + 2], Window().Action(kCmdCropToFit));
      return;
    }
  }
  FAIL() << "no Grow item";
}

}  // namespace
