// The interpolation items in the window: after Auto Level, a radio pair, a setting kept between
// runs that re-renders without making the picture changed.

#include <QAction>

#include "app/MainWindow.h"
#include "imaging/Rotate.h"
#include "resources/Resources.h"
#include "session/UnsavedChanges.h"
#include "tests/ui/WindowFixture.h"

namespace {

using InterpolationWindow = WindowFixture;

TEST_F(InterpolationWindow, ASettingThatReRendersWithoutAChange) {
  Open(80, 60);
  QAction* bilinear = Window().Action(kCmdBilinear);
  QAction* sharp = Window().Action(kCmdSharp);
  ASSERT_NE(bilinear, nullptr);
  ASSERT_NE(sharp, nullptr);
  EXPECT_TRUE(bilinear->isChecked());
  EXPECT_FALSE(sharp->isChecked());
  EXPECT_EQ(bilinear->text(), QStringLiteral("&Bilinear Interpolation"));
  EXPECT_EQ(sharp->text(), QStringLiteral("&Sharp Interpolation"));

  Command(kCmdRotatePlus10);
  Settle();
  const bool changedBefore = HasUnsavedChanges(state_);
  Command(kCmdSharp);
  Settle();
  EXPECT_TRUE(sharp->isChecked());
  EXPECT_FALSE(bilinear->isChecked());
  EXPECT_EQ(state_.interpolation, Interpolation::Sharp);
  EXPECT_EQ(HasUnsavedChanges(state_), changedBefore);
  // What a save writes is the sharp rendering.
  const Bitmap* whole = state_.rendering.Whole();
  ASSERT_NE(whole, nullptr);
  const BitmapPtr expected = RotateBitmap(state_.document.sourceBitmap.get(), state_.edit.Params().angle,
                                          state_.edit.Params().sizeRule, Interpolation::Sharp);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(0, std::memcmp(whole->pixels.data(), expected->pixels.data(), expected->pixels.size()));

  // A new window, as at the next start, reads the setting back.
  window_.reset();
  AppState next;
  MainWindow again(next, prompts_);
  EXPECT_EQ(next.interpolation, Interpolation::Sharp);
  again.ExecuteCommand(kCmdBilinear);
  EXPECT_EQ(next.interpolation, Interpolation::Bilinear);
}

}  // namespace
