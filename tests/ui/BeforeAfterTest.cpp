// The backslash key held shows the picture untouched, at the same zoom, and the status bar says
// so; its release puts back the turned picture and the text. The canvas's texts in both
// languages.

#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

class BeforeAfter : public WindowFixture {
 protected:
  // A held key as the keyboard sends it: `repeat` for the presses and releases that repeat it.
  void Backslash(bool press, bool repeat = false) {
    QTest::simulateEvent(&View(), press, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"), repeat);
    QCoreApplication::processEvents();
  }
};

TEST_F(BeforeAfter, HoldingBackslashShowsTheOriginal) {
  SetClientSize(QSize(400, 300));
  Open(100, 60);
  Command(kCmdRotatePlus10);
  Command(kCmdZoom50);
  Settle();
  const double angle = state_.edit.Params().angle;
  const QString status = Window().StatusText();
  const QImage turned = Screen();
  const QRgb backdrop = turned.pixel(5, 5);

  Backslash(true);
  EXPECT_TRUE(View().OriginalShown());
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Original"));
  // 50 x 30 at 50 %, around the centre: x 175..224, y 135..164, square to the screen.
  const QImage original = Screen();
  struct Spot {
    QPoint at;
    QRgb colour;
  } const spots[] = {{{175, 135}, kTopLeft},    {{224, 135}, kTopRight}, {{175, 164}, kBottomLeft},
                     {{224, 164}, kBottomRight}, {{174, 150}, backdrop},  {{220, 133}, backdrop}};
  for (const Spot& spot : spots)
    EXPECT_EQ(original.pixel(spot.at), spot.colour) << spot.at.x() << "," << spot.at.y();
  EXPECT_NE(turned.pixel(220, 133), backdrop) << "the turned picture reaches beyond the original's top";

  // The held key's repeats keep it; a press on the canvas turns nothing meanwhile.
  Backslash(false, true);
  Backslash(true, true);
  EXPECT_TRUE(View().OriginalShown());
  QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
  QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
  Settle();
  EXPECT_EQ(state_.edit.Params().angle, angle);

  Backslash(false);
  EXPECT_FALSE(View().OriginalShown());
  EXPECT_EQ(Screen(), turned);
  EXPECT_EQ(Window().StatusText(), status);
  EXPECT_EQ(state_.edit.Params().angle, angle);
  EXPECT_EQ(View().ZoomPercent(), 50);

  // Losing the window while the key is down: its release goes elsewhere.
  Backslash(true);
  ASSERT_TRUE(View().OriginalShown());
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(View().viewport(), &deactivate);
  EXPECT_FALSE(View().OriginalShown());
  EXPECT_EQ(Screen(), turned);
}

TEST_F(BeforeAfter, TheCanvasTextsInBothLanguages) {
  SetClientSize(QSize(400, 300));
  Open(200, 150);
  const struct {
    Language language;
    const char* line;
    const char* original;
  } cases[] = {
      {Language::English, "Line 45.00 Degree(s) - Enter to apply, Esc to cancel", "Original"},
      {Language::Japanese, "線の角度 45.00 度 - Enter で適用、Esc で取消", "元の画像"},
  };
  for (const auto& c : cases) {
    SetLanguageForTesting(c.language);
    Backslash(true);
    EXPECT_EQ(Window().StatusText(), QString::fromUtf8(c.original));
    Backslash(false);
    Command(kCmdStraightenByLine);
    QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    QTest::mouseMove(View().viewport(), QPoint(200, 50));
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 50));
    Settle();
    EXPECT_EQ(Window().StatusText(), QString::fromUtf8(c.line));
    EXPECT_TRUE(View().CancelLine());
    EXPECT_TRUE(View().CancelLine());
  }
  SetLanguageForTesting(Language::English);
}

}  // namespace
