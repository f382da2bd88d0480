// What the canvas shows, read back from the screen, against the whole rendering picked by the
// canvas's rule and laid over its backdrop here: the same pixels whether the canvas rendered
// them alone (right after a step) or took them from the whole rendering, at several zooms,
// angles, scroll positions and backdrops.

#include <QPainter>
#include <random>

#include "formats/FormatTable.h"
#include "imaging/Rotate.h"
#include "session/Render.h"
#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

// Checks the canvas's drawing pixel by pixel against a reference made independently. WriteNoise
// supplies the source picture, the tests turn it through RotateBitmap with the current edit
// parameters, and ExpectScreenIsThePick maps each client pixel back to one pixel of that result,
// whose colour Expected works out. The tests then follow the session's rendering from pending to
// whole: by request, when the window is idle, and through a save. Order matters, because the
// pending state has to be examined before anything completes the rendering.
class CanvasPick : public WindowFixture {
 protected:
  // Noise with every kind of alpha, so that the backdrop shows through in places.
  std::string WriteNoise(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same picture on every run, so a reported position can be
    // reproduced.
    std::mt19937 rng(5);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t word = rng();
        // Cells of 7 by 5 pixels lie in diagonal bands, one in three opaque: x 0, y 0 gives 0 and
        // alpha 255, while x 7, y 0 gives 1 and takes its alpha from the random word's top byte.
        // The colours use the other three bytes.
        const int alpha = (x / 7 + y / 5) % 3 == 0 ? 255 : static_cast<int>(word >> 24);
        image.setPixel(x, y, qRgba(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, alpha));
      }
    const QString path = folder_.filePath(QStringLiteral("noise.png"));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
  }

  QRgb Background() { return View().viewport()->palette().color(QPalette::Button).rgb() | 0xFF000000u; }

  // One screen pixel as the canvas's rule says it should be, from the whole rendering.
  static QRgb Expected(const Bitmap& whole, std::int32_t i, std::int32_t row, ColorRef background) {
    // Screen rows count from the top and bitmap rows from the bottom, so in a rendering 157 high
    // row 0 is j = 156.
    const std::int32_t j = whole.height - 1 - row;
    const std::uint8_t* p = whole.RowFromBottom(j) + 4 * static_cast<std::size_t>(i);
    std::uint8_t back[3];
    if (background == kNoColor) {
      // The squares are 8 rendering pixels wide and start at the bottom-left corner, so they zoom
      // with the picture: at j = 0, column 7 is white and column 8 grey.
      const std::uint8_t grey = ((i >> 3) & 1) == ((j >> 3) & 1) ? 0xFF : 0xC0;
      back[0] = back[1] = back[2] = grey;
    } else {
      back[0] = ColorBlue(background);
      back[1] = ColorGreen(background);
      back[2] = ColorRed(background);
    }
    // For a back value of 192, a colour of 10 and alpha 128, the sum is 24384 + 1280 = 25664, and
    // dividing by 255 gives 100. The weights add up to 255, so the result fits a byte.
    std::uint8_t out[3];
    // The rendering's straight alpha over the backdrop, rounded down.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((back[c] * (255 - p[3]) + p[c] * p[3]) / 255);
    return qRgb(out[2], out[1], out[0]);
  }

  // The whole screen against the whole rendering; the first difference is reported.
  void ExpectScreenIsThePick(const Bitmap& whole, const char* road) {
    const QImage screen = Screen();
    const QSize client = View().ClientSize();
    ASSERT_EQ(screen.size(), client);
    // The zoomed size is truncated: 211 pixels at 50 % become 105. The 64-bit type keeps the
    // products here and in the pick below from overflowing.
    const std::int64_t zw = std::int64_t{whole.width} * View().ZoomPercent() / 100;
    const std::int64_t zh = std::int64_t{whole.height} * View().ZoomPercent() / 100;
    // A scroll position of -1 marks an axis that is centred instead of scrolled; 105 pixels in a
    // client 320 wide start at 107. Otherwise the picture starts that many pixels before the
    // client's edge.
    const std::int64_t left = View().ScrollX() == -1 ? (client.width() - zw) / 2 : -View().ScrollX();
    const std::int64_t top = View().ScrollY() == -1 ? (client.height() - zh) / 2 : -View().ScrollY();
    for (int y = 0; y < client.height(); ++y)
      for (int x = 0; x < client.width(); ++x) {
        const bool over = x >= left && x < left + zw && y >= top && y < top + zh;
        // The division rounds down: with 211 pixels shown as 105, screen column 104 picks 104 *
        // 211 / 105 = 208. A zoomed size of zero leaves `over` false everywhere, so zw and zh are
        // never zero when divided by.
        const QRgb expected =
            over ? Expected(whole, static_cast<std::int32_t>((x - left) * whole.width / zw),
                            static_cast<std::int32_t>((y - top) * whole.height / zh), state_.edit.Params().background)
                 : Background();
        ASSERT_EQ(screen.pixel(x, y) | 0xFF000000u, expected)
            << road << " at " << x << "," << y << " zoom " << View().ZoomPercent() << " angle " << state_.edit.Params().angle
            << " scroll " << View().ScrollX() << "," << View().ScrollY();
      }
  }
};

struct PickView {
  double angle;
  std::vector<int> zoomCommands;  // from 100 %
  double scrollX, scrollY;        // where along each bar, 0..1; ignored without a bar
  ColorRef background;
  // Views that name no rule get Grow, which the loop applies explicitly, so no view inherits the
  // rule of the one before it.
  SizeRule rule = SizeRule::Grow;
};

TEST_F(CanvasPick, TheScreenShowsTheWholeRenderingsPickOnBothRoads) {
  SetClientSize(QSize(320, 240));
  const PickView views[] = {
      {0.05, {}, 0, 0, kNoColor},
      {0.3, {}, 0, 0, kNoColor},
      {1.0, {kCmdZoom200}, 0.0, 1.0, kNoColor},
      {2.5, {kCmdZoom150}, 0.37, 0.61, 0x00336699},
      {-0.7, {kCmdZoomIn, kCmdZoomIn}, 0.8, 0.2, kNoColor},  // 400 %
      {4.0, {kCmdZoom50}, 0, 0, kNoColor},
      {0.1, {kCmdZoom25, kCmdZoomOut, kCmdZoomOut}, 0, 0, 0x00FFFFFF},  // 10 %
      {-2.2, {kCmdZoom100}, 1.0, 0.0, kNoColor},
      {0.6, {kCmdZoom200}, 0.5, 0.5, kNoColor, SizeRule::CropToFit},
      {-0.2, {kCmdZoom50}, 0, 0, kNoColor, SizeRule::Keep},
  };
  OpenAndWait(WriteNoise(211, 157));
  Settle();
  for (const PickView& view : views) {
    // Each Apply starts from the parameters the previous one left, so the three changes add up.
    state_.edit.Apply(state_.edit.Params().WithAngle(view.angle));
    state_.edit.Apply(state_.edit.Params().WithBackground(view.background));
    state_.edit.Apply(state_.edit.Params().WithSizeRule(view.rule));
    // The zoom is carried over from the previous view, so it goes back to 100 % before this view's
    // commands; 25 % and two steps out then give 25, 12, 10.
    Command(kCmdZoom100);
    for (int command : view.zoomCommands) Command(command);
    Settle();
    // The bars are set only after Settle(), since their ranges depend on the new rendering and
    // zoom. A maximum of 0 means there is nothing to scroll, and that axis stays centred.
    for (QScrollBar* bar : {&HorizontalBar(), &VerticalBar()}) {
      const double along = bar == &HorizontalBar() ? view.scrollX : view.scrollY;
      if (bar->maximum() > 0) bar->setValue(static_cast<int>(along * bar->maximum()));
    }
    QCoreApplication::processEvents();

    // The reference is rendered here from the source, not taken from the session, so a wrong
    // rendering cannot be compared with itself.
    BitmapPtr whole = RotateBitmap(state_.document.sourceBitmap.get(), state_.edit.Params().angle, state_.edit.Params().sizeRule);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->width, state_.rendering.Width());
    ASSERT_EQ(whole->height, state_.rendering.Height());
    EXPECT_EQ(state_.rendering.State(), RenderingState::kPending) << "right after a step the canvas renders what it shows alone";
    ExpectScreenIsThePick(*whole, "rendered alone");

    ASSERT_TRUE(Window().MakeWholeRendering());
    ASSERT_EQ(state_.rendering.State(), RenderingState::kWhole);
    EXPECT_EQ(std::memcmp(state_.rendering.Whole()->pixels.data(), whole->pixels.data(), whole->pixels.size()), 0)
        << "the whole rendering made for saving is the engine's";
    View().LayoutChanged();  // composed afresh, from the whole rendering now (and centred again)
    // The fresh layout centred the picture, so the view's scroll position has to be set again
    // before the second comparison.
    for (QScrollBar* bar : {&HorizontalBar(), &VerticalBar()}) {
      const double along = bar == &HorizontalBar() ? view.scrollX : view.scrollY;
      if (bar->maximum() > 0) bar->setValue(static_cast<int>(along * bar->maximum()));
    }
    QCoreApplication::processEvents();
    ExpectScreenIsThePick(*whole, "from the whole rendering");
  }
}

TEST_F(CanvasPick, TheWholeRenderingArrivesWhenIdleAndANewerStepDropsIt) {
  OpenAndWait(WriteNoise(120, 90));
  Settle();
  Command(kCmdRotatePlus10);
  Settle();
  EXPECT_EQ(state_.rendering.State(), RenderingState::kPending);
  // A newer step before the window is idle: the rendering that arrives is for the newest angle.
  Command(kCmdRotatePlus1);
  Settle();
  // Waits up to about two seconds, 200 rounds of 10 ms, and lets the event loop run so that the
  // idle work can start.
  for (int round = 0; round < 200 && state_.rendering.State() != RenderingState::kWhole; ++round) QTest::qWait(10);
  ASSERT_EQ(state_.rendering.State(), RenderingState::kWhole) << "made in the background once the window was idle";
  // The angle is now 11 degrees, so a rendering left over from the 10 degree step would differ
  // from this one.
  BitmapPtr whole = RotateBitmap(state_.document.sourceBitmap.get(), state_.edit.Params().angle, state_.edit.Params().sizeRule);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(state_.rendering.Whole()->width, whole->width);
  ASSERT_EQ(state_.rendering.Whole()->height, whole->height);
  EXPECT_EQ(std::memcmp(state_.rendering.Whole()->pixels.data(), whole->pixels.data(), whole->pixels.size()), 0);
  // Its arrival changes nothing on screen, so the canvas does not compose again.
  const int composed = View().ComposeCount();
  View().viewport()->repaint();
  EXPECT_EQ(View().ComposeCount(), composed);
}

TEST_F(CanvasPick, SavingWaitsForTheCurrentRendering) {
  OpenAndWait(WriteNoise(64, 48));
  Settle();
  Command(kCmdRotatePlus30);
  Settle();
  // The save has to meet an unfinished rendering, or the test would not show that saving completes
  // it.
  ASSERT_EQ(state_.rendering.State(), RenderingState::kPending);
  prompts_.pathAnswers = {folder_.filePath(QStringLiteral("turned.bmp")).toStdString()};
  Command(kCmdSaveAs);
  ASSERT_EQ(state_.rendering.State(), RenderingState::kWhole);
  EXPECT_EQ(state_.rendering.Width(), state_.rendering.Whole()->width);
  EXPECT_TRUE(prompts_.errors.empty());
  const LoadedPicture saved = FormatOf(kFileTypeBmp).read(folder_.filePath(QStringLiteral("turned.bmp")).toStdString());
  ASSERT_NE(saved.bitmap, nullptr);
  BitmapPtr whole = RotateBitmap(state_.document.sourceBitmap.get(), state_.edit.Params().angle, state_.edit.Params().sizeRule);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(saved.bitmap->width, whole->width);
  ASSERT_EQ(saved.bitmap->height, whole->height);
  // With 32 bits a pixel the alpha is in the file too, and the rows below can be compared as four
  // bytes per pixel.
  ASSERT_EQ(saved.bitmap->BitsPerPixel(), 32);
  for (std::int32_t y = 0; y < whole->height; ++y)
    ASSERT_EQ(std::memcmp(saved.bitmap->RowFromBottom(y), whole->RowFromBottom(y), 4 * static_cast<std::size_t>(whole->width)), 0)
        << "row " << y << " of the saved file is the current rendering's";
}

}  // namespace
