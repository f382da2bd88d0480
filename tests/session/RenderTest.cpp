/*
 * Renders a 6 × 4 picture through UpdateRotatedImage and checks both results of a call: the
 * rendering left in AppState and what RecordingView was told. The angle, size rule and zoom are
 * set first, because they are read only when the update runs. The view is a fixture member that
 * state points to, so a test can assign a fresh record to it without setting the pointer again.
 * The last test calls StatusText directly and needs neither state nor view.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/session/Recording.h"
#include "session/Render.h"
#include "resources/Resources.h"

namespace {

// The menu's rotation steps, as the window adds them.
constexpr double kStep10 = 0.17453292519943295;
// Angles are in radians: 10 × π / 180 = 0.1745… and π / 2 = 1.5707….
constexpr double kStep90 = 1.5707963267948966;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLanguageForTesting(Language::English);
    state.document.sourceBitmap = CreateBitmap(6, 4, 32);
    ASSERT_NE(state.document.sourceBitmap, nullptr);
    state.document.sourceWidth = 6;
    state.document.sourceHeight = 4;
    state.view = &view;
  }
  void TearDown() override { SetLanguageForTesting(std::nullopt); }

  AppState state;
  RecordingView view;
};

// The expected sizes are those of the grown canvas. At 10 degrees the width is 6 × cos + 4 × sin =
// 6.60, shown as 7, and the height is 6 × sin + 4 × cos = 4.98, shown as 5. Whole turns stay in
// the text: five steps of 90 read 450.00, not 90.00.
TEST_F(RenderTest, StoresTheRenderingAndReportsAngleAndZoom) {
  struct Case {
    Language language;
    int steps10;
    int steps90;
    int zoom;
    const char* expected;
  };
  const Case cases[] = {
      {Language::English, 0, 0, 100, "Currently 0.00 Degree(s) Rotated. Zoom Rate 100%  |  6 × 4 px"},
      {Language::English, -1, 0, 100, "Currently -10.00 Degree(s) Rotated. Zoom Rate 100%  |  7 × 5 px"},
      {Language::English, 0, 3, 100, "Currently 270.00 Degree(s) Rotated. Zoom Rate 100%  |  4 × 6 px"},
      {Language::English, 0, 5, 100, "Currently 450.00 Degree(s) Rotated. Zoom Rate 100%  |  4 × 6 px"},
      {Language::English, 0, 0, 200, "Currently 0.00 Degree(s) Rotated. Zoom Rate 200%  |  6 × 4 px"},
      {Language::Japanese, 0, 1, 100, "現在の角度 90.00 度、ズーム倍率100％  |  4 × 6 px"},
      {Language::Japanese, -1, 0, 25, "現在の角度 -10.00 度、ズーム倍率25％  |  7 × 5 px"},
  };
  for (const Case& c : cases) {
    SetLanguageForTesting(c.language);
    // The state is shared by all the cases, so each one starts again from angle 0.
    state.edit.Apply(state.edit.Params().WithAngle(0.0));
    // Counts -steps10 turns, so -1 gives one turn to the left and 0 gives none.
    for (int i = 0; i < -c.steps10; ++i) state.edit.Apply(state.edit.Params().WithAngle(state.edit.Params().angle - kStep10));
    for (int i = 0; i < c.steps90; ++i) state.edit.Apply(state.edit.Params().WithAngle(state.edit.Params().angle + kStep90));
    // A fresh record makes the counts of 1 below belong to this case alone. The zoom must be set
    // afterwards, because the new record starts at 100.
    view = RecordingView();
    view.zoomPercent = c.zoom;

    UpdateRotatedImage(state);

    const Bitmap* whole = state.rendering.Whole();
    ASSERT_NE(whole, nullptr) << c.expected;
    EXPECT_EQ(whole->BitsPerPixel(), 32);
    EXPECT_EQ(state.rendering.Width(), whole->width);
    EXPECT_EQ(state.rendering.Height(), whole->height);
    ASSERT_EQ(view.statusTexts.size(), 1u);
    EXPECT_EQ(view.statusTexts[0], c.expected);
    EXPECT_EQ(view.layoutChanges, 1);
  }
}

// Grow turns 6 × 4 into 4 × 6 at 90 degrees; Keep holds on to the source's 6 × 4 at the same
// angle.
TEST_F(RenderTest, GrowDecidesTheSizeOfATurnedRendering) {
  state.edit.Apply(state.edit.Params().WithAngle(kStep90));
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::Grow));
  UpdateRotatedImage(state);
  EXPECT_EQ(state.rendering.Width(), 4);
  EXPECT_EQ(state.rendering.Height(), 6);
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::Keep));
  UpdateRotatedImage(state);
  EXPECT_EQ(state.rendering.Width(), 6);
  EXPECT_EQ(state.rendering.Height(), 4);
}

TEST_F(RenderTest, NothingChangesWhenNoRenderingCanBeMade) {
  UpdateRotatedImage(state);
  const Bitmap* rendering = state.rendering.Whole();
  ASSERT_NE(rendering, nullptr);
  const std::int32_t width = state.rendering.Width(), height = state.rendering.Height();
  // Drops what the successful update recorded, so that anything found below comes from the refused
  // one.
  view = RecordingView();

  state.edit.Apply(state.edit.Params().WithAngle(std::nan("")));  // the engine refuses an angle that is not finite
  UpdateRotatedImage(state);
  EXPECT_EQ(state.rendering.State(), RenderingState::kWhole);
  // The same pointer, not just an equal size: the earlier bitmap was neither replaced nor rebuilt.
  EXPECT_EQ(state.rendering.Whole(), rendering);
  EXPECT_EQ(state.rendering.Width(), width);
  EXPECT_EQ(state.rendering.Height(), height);
  EXPECT_TRUE(std::isnan(state.edit.Params().angle)) << "the field the command set keeps its value";
  EXPECT_TRUE(view.statusTexts.empty());
  EXPECT_EQ(view.layoutChanges, 0);
  EXPECT_EQ(view.busyDepth, 0) << "the wait cursor ends on failure too";

  // No picture open, and no window at all (the command line): nothing happens.
  AppState empty;
  UpdateRotatedImage(empty);
  EXPECT_EQ(empty.rendering.State(), RenderingState::kEmpty);
  EXPECT_EQ(empty.rendering.Whole(), nullptr);
  EXPECT_EQ(empty.rendering.Width(), 0);
  // Now there is a window but still no picture. The record was last cleared before the refused
  // angle, so it must have stayed empty through that update as well.
  empty.view = &view;
  UpdateRotatedImage(empty);
  EXPECT_TRUE(view.statusTexts.empty());
  EXPECT_EQ(view.busyDepth, 0);
}

// Qt sets the process locale from the environment; the status text keeps its '.'.
TEST_F(RenderTest, DecimalPointIsADotUnderACommaLocale) {
  const char* locale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
    // setlocale returns null and changes nothing when a name is not installed, so the first name
    // it accepts is the one in force.
    if (std::setlocale(LC_ALL, name)) {
      locale = name;
      break;
    }
  }
  if (!locale) GTEST_SKIP() << "no German or French locale installed (make one with: localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  char sample[16];
  // Proves that the locale really prints a comma: 1.5 must come out as "1,50", or a dot in the
  // status text would mean nothing.
  std::snprintf(sample, sizeof sample, "%.2f", 1.5);
  const std::string printed = sample;
  state.edit.Apply(state.edit.Params().WithAngle(-kStep10));
  view.zoomPercent = 150;
  UpdateRotatedImage(state);
  // Goes back before the checks, since a failed ASSERT leaves the test at once and the comma would
  // stay for later tests.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(printed, "1,50") << locale << " does not use a comma; the test shows nothing";
  ASSERT_EQ(view.statusTexts.size(), 1u);
  EXPECT_EQ(view.statusTexts[0], "Currently -10.00 Degree(s) Rotated. Zoom Rate 150%  |  7 × 5 px");
}

// An angle typed with an exponent can need hundreds of digits: they are all shown, and they
// read back as the very number.
TEST(StatusTextTest, HugeAngleIsShownWhole) {
  SetLanguageForTesting(Language::English);
  for (double angle : {1e300, -1.7e305, 3.0e123}) {
    const std::string text = StatusText(angle, 800, 4032, 3024);
    const std::string prefix = "Currently ";
    const std::string suffix = " Degree(s) Rotated. Zoom Rate 800%  |  4032 × 3024 px";
    // Searching backwards from position 0 can match only at the start, so this means "begins
    // with".
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    // Keeps the unsigned subtractions below from wrapping around.
    ASSERT_GT(text.size(), prefix.size() + suffix.size());
    ASSERT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
    const std::string number = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    // The smallest angle, 3.0e123, is about 1.7e125 degrees: 126 digits and ".00".
    EXPECT_GT(number.size(), 120u);
    EXPECT_EQ(number.substr(number.size() - 3), ".00");
    EXPECT_EQ(std::strtod(number.c_str(), nullptr), angle * 180.0 / 3.141592653589793) << number;
  }
  EXPECT_EQ(StatusText(INFINITY, 100, 1, 1), "Currently inf Degree(s) Rotated. Zoom Rate 100%  |  1 × 1 px");
  SetLanguageForTesting(std::nullopt);
}

}  // namespace
