// Auto Level in the window: greyed without a picture, the angle set from the source, and the
// status text when there is nothing to level by.

#include <QAction>
#include <QPainter>
#include <QTimer>

#include "resources/Resources.h"
#include "analysis/LevelEstimate.h"
#include "session/AutoLevel.h"
#include "tests/ui/WindowFixture.h"
#include "view/Canvas.h"

namespace {

class AutoLevelWindow : public WindowFixture {
 protected:
  // Light wall, dark windows, drawn tilted by `degrees` counter-clockwise.
  std::string WriteTiltedFacade(double degrees) {
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(QColor(180, 180, 180));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(240, 180);
    painter.rotate(-degrees);  // Qt turns clockwise on the screen for a positive angle
    for (int y = -300; y < 300; y += 50)
      for (int x = -400; x < 400; x += 50) painter.fillRect(QRectF(x, y, 25, 32), QColor(40, 40, 40));
    painter.end();
    const QString path = folder_.filePath(QStringLiteral("facade.png"));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
  }
};

TEST_F(AutoLevelWindow, SetsTheLevellingAngleWhateverTheAngleWas) {
  EXPECT_FALSE(Window().Action(kCmdAutoLevel)->isEnabled());
  EXPECT_EQ(Window().Action(kCmdAutoLevel)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  OpenAndWait(WriteTiltedFacade(6.0));
  Command(kCmdZoom100);  // it opened fitted
  Settle();
  ASSERT_TRUE(Window().Action(kCmdAutoLevel)->isEnabled());
  const std::optional<double> level = FindLevelDegrees(*state_.document.sourceBitmap);
  ASSERT_TRUE(level.has_value());
  EXPECT_NEAR(*level, -6.0, 0.3);

  Command(kCmdRotatePlus30);
  Command(kCmdAutoLevel);
  Settle();
  EXPECT_EQ(state_.edit.Params().angle, LevelRadians(*level));
  EXPECT_EQ(Window().StatusText(),
            QString::fromStdString("Currently " + LevelDegreesText(*level) + " Degree(s) Rotated. Zoom Rate 100%  |  " +
                                   std::to_string(state_.rendering.Width()) + " × " +
                                   std::to_string(state_.rendering.Height()) + " px"));
}

// The lines it levelled by show over the picture for two seconds, then go.
TEST_F(AutoLevelWindow, ShowsTheLinesItLevelledByForTwoSeconds) {
  Window().OpenPath(WriteTiltedFacade(6.0));
  Settle();
  Canvas* canvas = Window().CanvasView();
  Command(kCmdAutoLevel);
  Settle();
  ASSERT_TRUE(canvas->LevelLinesShown());
  ASSERT_NE(canvas->LevelLinesTimer(), nullptr);
  EXPECT_TRUE(canvas->LevelLinesTimer()->isActive());
  EXPECT_EQ(canvas->LevelLinesTimer()->interval(), 2000);
  const QImage withLines = canvas->viewport()->grab().toImage();

  canvas->LevelLinesTimer()->start(0);  // the two seconds are over
  Settle();
  EXPECT_FALSE(canvas->LevelLinesShown());
  const QImage after = canvas->viewport()->grab().toImage();
  EXPECT_NE(withLines, after);
  // Over the picture, thin: a few white pixels among many, where the picture has none.
  int white = 0;
  for (int y = 0; y < withLines.height(); ++y)
    for (int x = 0; x < withLines.width(); ++x)
      if (withLines.pixel(x, y) != after.pixel(x, y) && withLines.pixel(x, y) == qRgb(255, 255, 255)) ++white;
  EXPECT_GT(white, 50);
  EXPECT_LT(white, withLines.width() * withLines.height() / 20);
}

TEST_F(AutoLevelWindow, NothingToLevelByKeepsTheAngle) {
  QImage noise(200, 150, QImage::Format_RGB32);
  std::uint32_t seed = 1;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8));
  const QString path = folder_.filePath(QStringLiteral("noise.png"));
  ASSERT_TRUE(noise.save(path, "PNG"));
  OpenAndWait(path.toStdString());
  Command(kCmdRotatePlus10);
  Settle();
  const double angle = state_.edit.Params().angle;
  Command(kCmdAutoLevel);
  Settle();
  EXPECT_EQ(state_.edit.Params().angle, angle);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("No clear horizon or vertical found."));
}

}  // namespace
