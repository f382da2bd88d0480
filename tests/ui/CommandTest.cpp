// The command table driven through the real window: rotation steps, zoom chains, grow,
// background, the menu's checks and greying, shortcuts, opening and dropping files.

#include <QAction>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>
#include <QWindow>

#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

using CommandWindow = WindowFixture;

// Sends commands, keys and drops to the window and reads the outcome from the edit parameters, the
// zoom, the menu actions, the status text, the title and the screen. A command changes the
// parameters or the zoom at once, while the rendering waits for the event loop; checks of the
// status text or of pixels therefore follow Settle(), and checks of an angle need not. Dialogs are
// played by `prompts_`, which takes its answer before the command and records what was asked.
// Tests that set the zoom or the parameters directly call UpdateMenuStates() before looking at the
// menu.
struct StepCase {
  int command;
  double angle;  // after one step from 0
};

TEST_F(CommandWindow, EveryItemAndKeyHasACommand) {
  for (const MenuDropDown& dropDown : MainMenu()) {
    for (const MenuItem& item : dropDown.items) {
      // The Open Recent submenu has no command of its own; two of the recent-file commands are
      // checked by name after the loops.
      if (item.id == 0 || item.id == kCmdOpenRecent) continue;  // a separator, a submenu
      EXPECT_TRUE(Window().HasCommand(item.id)) << item.text;
    }
  }
  for (const Accelerator& accelerator : AcceleratorTable()) EXPECT_TRUE(Window().HasCommand(accelerator.command));
  EXPECT_TRUE(Window().HasCommand(kCmdClearRecent));
  EXPECT_TRUE(Window().HasCommand(kCmdRecentFile1));
}

TEST_F(CommandWindow, RotationStepsAddTheExactRadianValues) {
  // The values are degrees times pi / 180, so 0.1 degree is 0.0017453292519943296. EXPECT_EQ
  // compares the doubles exactly, so a step computed with a different rounding fails.
  const StepCase cases[] = {
      {kCmdRotateMinus01, -0.0017453292519943296}, {kCmdRotatePlus01, 0.0017453292519943296},
      {kCmdRotateMinus1, -0.017453292519943295},   {kCmdRotatePlus1, 0.017453292519943295},
      {kCmdRotateMinus10, -0.17453292519943295},   {kCmdRotatePlus10, 0.17453292519943295},
      {kCmdRotateMinus30, -0.5235987755982988},    {kCmdRotatePlus30, 0.5235987755982988},
      {kCmdRotateMinus90, -1.5707963267948966},    {kCmdRotatePlus90, 1.5707963267948966},
  };
  for (const StepCase& c : cases) {
    // Starting each case at 0 keeps the rounding of earlier additions out of the exact comparison.
    state_.edit.Apply(state_.edit.Params().WithAngle(0.0));
    Command(c.command);
    EXPECT_EQ(state_.edit.Params().angle, c.angle) << "command " << c.command;
  }
}

TEST_F(CommandWindow, StepsAccumulateWithoutReduction) {
  Open(40, 30);
  Command(kCmdRotateMinus01);
  Command(kCmdRotatePlus01);
  EXPECT_EQ(state_.edit.Params().angle, 0.0);

  // Five quarter turns stay 2.5 pi, or 450 degrees, and are not brought back to 90. The picture's
  // 40 × 30 still shows as 30 × 40, as after a single quarter turn.
  Command(kCmdRotatePlus90, 5);
  EXPECT_EQ(state_.edit.Params().angle, 7.853981633974483);
  Settle();
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 450.00 Degree(s) Rotated. Zoom Rate 100%  |  30 × 40 px"));

  state_.edit.Apply(state_.edit.Params().WithAngle(0.0));
  Command(kCmdRotateMinus10);
  Settle();
  // The grown size is the turned picture's extent, rounded: 40 cos 10° + 30 sin 10° = 44.60 gives
  // 45, and 30 cos 10° + 40 sin 10° = 36.49 gives 36.
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently -10.00 Degree(s) Rotated. Zoom Rate 100%  |  45 × 36 px"));
}

TEST_F(CommandWindow, HeldDownStepsRenderOnceForTheLatestAngle) {
  Open(40, 30);
  // Counted after the open, so the comparison at the end covers just the three steps and the two
  // repaints.
  const int composedBefore = View().ComposeCount();
  Command(kCmdRotatePlus1, 3);
  // No events have run since the steps, so the rendering they asked for is still waiting.
  EXPECT_TRUE(Window().RenderPending());
  Settle();
  EXPECT_FALSE(Window().RenderPending());
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 3.00 Degree(s) Rotated. Zoom Rate 100%  |  42 × 32 px"));
  View().viewport()->repaint();
  View().viewport()->repaint();
  // One composition serves all three steps, and the repaints reuse it.
  EXPECT_EQ(View().ComposeCount(), composedBefore + 1);
}

struct ZoomChain {
  int start;
  int command;
  // The percentages after each command in turn; the last one is the limit, where the command turns
  // grey.
  std::vector<int> zooms;
};

TEST_F(CommandWindow, ZoomChainsStopAtTheirLimitsAndGreyTheCommand) {
  // Zooming in doubles and zooming out halves, rounded down and held between 10 and 800: 600 would
  // become 1200 and stops at 800, 75 becomes 37, and 18 would become 9 and stops at 10.
  const ZoomChain chains[] = {
      {100, kCmdZoomIn, {200, 400, 800}},
      {150, kCmdZoomIn, {300, 600, 800}},
      {25, kCmdZoomOut, {12, 10}},
      {150, kCmdZoomOut, {75, 37, 18, 10}},
  };
  for (const ZoomChain& chain : chains) {
    View().SetZoomPercent(chain.start);
    // The start zoom was set without a command, so the menu is brought up to date by hand;
    // otherwise the item could still be grey from the previous chain's limit.
    Window().UpdateMenuStates();
    for (int zoom : chain.zooms) {
      // The command must still be enabled before a shortened step, such as 600 to 800, and turn
      // grey only once the limit is reached.
      ASSERT_TRUE(Window().Action(chain.command)->isEnabled()) << "before " << zoom;
      Command(chain.command);
      EXPECT_EQ(View().ZoomPercent(), zoom);
    }
    EXPECT_FALSE(Window().Action(chain.command)->isEnabled()) << "from " << chain.start;
  }
}

TEST_F(CommandWindow, ZoomPresetsShowTheMatchingRadioCheckOnly) {
  const std::pair<int, int> presets[] = {{kCmdZoom25, 25}, {kCmdZoom50, 50}, {kCmdZoom100, 100},
                                         {kCmdZoom150, 150}, {kCmdZoom200, 200}};
  for (const auto& [command, zoom] : presets) {
    Command(command);
    EXPECT_EQ(View().ZoomPercent(), zoom);
    // The inner loop looks at all the presets, so a check mark left behind on the previous one is
    // caught as well.
    for (const auto& [other, otherZoom] : presets)
      EXPECT_EQ(Window().Action(other)->isChecked(), other == command) << zoom << " / " << otherZoom;
  }
  Command(kCmdZoomIn);  // 400
  for (const auto& preset : presets) EXPECT_FALSE(Window().Action(preset.first)->isChecked());
}

TEST_F(CommandWindow, GrowAndTransparentToggleWithTheirChecks) {
  EXPECT_TRUE(Window().Action(kCmdGrow)->isChecked());
  Command(kCmdGrow);
  EXPECT_EQ(state_.edit.Params().sizeRule, SizeRule::Keep);
  EXPECT_FALSE(Window().Action(kCmdGrow)->isChecked());
  Command(kCmdGrow);
  EXPECT_EQ(state_.edit.Params().sizeRule, SizeRule::Grow);

  // From a chosen red, the first toggle makes the background transparent, the second white.
  state_.edit.Apply(state_.edit.Params().WithBackground(0x0000FF));
  // The red was applied directly to the parameters, so the check mark has to be refreshed before
  // it is read.
  Window().UpdateMenuStates();
  EXPECT_FALSE(Window().Action(kCmdTransparent)->isChecked());
  Command(kCmdTransparent);
  EXPECT_EQ(state_.edit.Params().background, kNoColor);
  EXPECT_TRUE(Window().Action(kCmdTransparent)->isChecked());
  Command(kCmdTransparent);
  // Switching transparency off gives white; the red chosen earlier does not come back.
  EXPECT_EQ(state_.edit.Params().background, 0xFFFFFF);
}

TEST_F(CommandWindow, BackgroundColorConfirmedOrCancelled) {
  Open(40, 30);
  Command(kCmdRotatePlus30);
  Settle();
  // The rendering's top-left corner is uncovered by the turned picture.
  auto corner = [&] {
    // At 100 % the rendering is centred in the client, so half the leftover width and height leads
    // to its first pixel. The mask drops the alpha.
    const QSize client = View().ClientSize();
    return Screen().pixel((client.width() - state_.rendering.Width()) / 2, (client.height() - state_.rendering.Height()) / 2) &
           0xFFFFFF;
  };
  // Taken while the background is still transparent, as the value the corner must return to at the
  // end of the test.
  const QRgb checkerboard = corner();

  prompts_.colorAnswer = ColorRef{0x0000FF};
  Command(kCmdBackgroundColor);
  ASSERT_EQ(prompts_.colorQuestions.size(), 1u);
  EXPECT_EQ(prompts_.colorQuestions[0].title, "Input Background Color");
  EXPECT_EQ(state_.edit.Params().background, 0x0000FF);
  EXPECT_FALSE(Window().Action(kCmdTransparent)->isChecked());
  Settle();
  // A ColorRef holds red in its lowest byte and a QRgb in its third, so the answer 0x0000FF
  // appears on screen as 0xFF0000.
  EXPECT_EQ(corner(), 0xFF0000u);

  // A cancelled choice keeps the colour that was set, on the canvas and in the history.
  prompts_.colorAnswer.reset();
  Command(kCmdBackgroundColor);
  ASSERT_EQ(prompts_.colorQuestions.size(), 2u);
  // The dialog is offered the colour now in use, here the red from the first question.
  EXPECT_EQ(prompts_.colorQuestions[1].initial, 0x0000FF);
  EXPECT_EQ(state_.edit.Params().background, 0x0000FF);
  EXPECT_FALSE(Window().Action(kCmdTransparent)->isChecked());
  EXPECT_FALSE(Window().RenderPending());
  Settle();
  EXPECT_EQ(corner(), 0xFF0000u);
  // A single undo must take back the red itself. Had the cancelled dialog recorded a step, this
  // undo would remove that step and the background would stay red.
  Command(kCmdUndo);
  EXPECT_EQ(state_.edit.Params().background, kNoColor) << "the cancel made no step of its own";

  // Transparent again, a cancelled choice leaves it transparent.
  Command(kCmdBackgroundColor);
  EXPECT_EQ(state_.edit.Params().background, kNoColor);
  EXPECT_TRUE(Window().Action(kCmdTransparent)->isChecked());
  Settle();
  EXPECT_EQ(corner(), checkerboard);
}

TEST_F(CommandWindow, ShortcutsActThroughTheirItems) {
  Open(40, 30);
  // Qt matches shortcuts only in the active window, so the test waits for activation before it
  // sends keys.
  QApplication::setActiveWindow(&Window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double angle;
  };
  const KeyCase keys[] = {
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, -0.0017453292519943296},
      {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 0.0017453292519943296},
      {Qt::Key_Left, Qt::ControlModifier, -0.017453292519943295},
      {Qt::Key_Right, Qt::ControlModifier, 0.017453292519943295},
      {Qt::Key_Up, Qt::ControlModifier, -0.17453292519943295},
      {Qt::Key_Down, Qt::ControlModifier, 0.17453292519943295},
      {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, -0.5235987755982988},
      {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, 0.5235987755982988},
  };
  for (const KeyCase& k : keys) {
    // The angle returns to 0 for each key, so the expected value is that key's step alone.
    state_.edit.Apply(state_.edit.Params().WithAngle(0.0));
    QTest::keyClick(View().viewport(), k.key, k.modifiers);
    EXPECT_EQ(state_.edit.Params().angle, k.angle) << "key " << k.key << " modifiers " << k.modifiers;
  }
  QTest::keyClick(View().viewport(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(View().ZoomPercent(), 200);
  QTest::keyClick(View().viewport(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(View().ZoomPercent(), 100);
  QTest::keyClick(View().viewport(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(state_.edit.Params().sizeRule, SizeRule::Keep);

  // A greyed item's key does nothing: no re-render is even asked for.
  Settle();
  // The Settle() above has cleared the rendering asked for by the earlier keys, so one still
  // pending after the key press could come only from that press. 800 % is the upper limit, where
  // zooming in is grey.
  View().SetZoomPercent(800);
  Window().UpdateMenuStates();
  QTest::keyClick(View().viewport(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_FALSE(Window().RenderPending());
}

TEST_F(CommandWindow, SaveAsIsGreyedUntilAPictureIsOpen) {
  QApplication::setActiveWindow(&Window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  EXPECT_FALSE(Window().Action(kCmdSaveAs)->isEnabled());
  // The key goes through the same greyed item as the menu, so no save dialog may be recorded.
  QTest::keyClick(View().viewport(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(prompts_.saveDialogs.empty());

  Open(40, 30);
  EXPECT_TRUE(Window().Action(kCmdSaveAs)->isEnabled());
  QTest::keyClick(View().viewport(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(prompts_.saveDialogs.size(), 1u);
  EXPECT_EQ(prompts_.saveDialogs[0].filterIndex, 4);  // the PNG pair
  // The suggested name is the opened photo.png without its extension; the filter carries the
  // format.
  EXPECT_EQ(prompts_.saveDialogs[0].initialPath, folder_.filePath(QStringLiteral("photo")).toStdString());
  EXPECT_TRUE(prompts_.errors.empty());  // cancelled: nothing said
}

TEST_F(CommandWindow, OpeningTitlesTheWindowAndResetsTheView) {
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("Spindra by Morvane"));
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Ready"));
  // Changes before any picture is open show nothing and are lost at the open.
  Command(kCmdRotatePlus10);
  // Both changes are made without a picture; the open below must bring the angle back to 0 and the
  // zoom to 100 %.
  Command(kCmdZoomIn);
  Settle();
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Ready"));

  Open(40, 30);
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("photo.png (1 / 1) - Spindra by Morvane"));
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 0.00 Degree(s) Rotated. Zoom Rate 100%  |  40 × 30 px"));
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
  EXPECT_EQ(View().ZoomPercent(), 100);

  // A failed open keeps the picture, its view and the title.
  Command(kCmdZoomIn);
  OpenAndWait(WriteText(QStringLiteral("notes.png")));
  Settle();
  // Its second line says what the file starts with, since it is no picture at all.
  ASSERT_EQ(prompts_.errors.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // listed bytes free.
  EXPECT_EQ(prompts_.errors[0].rfind("Cannot open file.\nFirst bytes: ", 0), 0u) << prompts_.errors[0];
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("photo.png (1 / 1) - Spindra by Morvane"));
  // Still the 200 % set before the failed open; a reset to 100 here would mean the view was
  // cleared before the file was known to be readable.
  EXPECT_EQ(View().ZoomPercent(), 200);
}

TEST_F(CommandWindow, TheTitleShowsTheFileNameAsItIs) {
  // Qt reads "[*]" in a title as the place of a modified mark and drops it.
  OpenAndWait(WritePicture(QStringLiteral("a[*]b.png"), 20, 10));
  Settle();
  ASSERT_NE(Window().windowHandle(), nullptr);
  // The title is read from the native window, where Qt has already dealt with the placeholder;
  // windowTitle() would return the string as it was set.
  EXPECT_EQ(Window().windowHandle()->title().toStdString(), "a[*]b.png (1 / 1) - Spindra by Morvane");
}

TEST_F(CommandWindow, MenuItemsShowOnlyTheirOwnKeyTexts) {
  // Qt adds a shortcut's key text to an item whose text carries none; the About item shows
  // no key although F1 opens it.
  for (QAction* dropDown : Window().menuBar()->actions()) {
    for (QAction* item : dropDown->menu()->actions()) {
      // In a menu text the part after a tab is shown as the key, so items with a tab write their
      // own and may hold a shortcut. Those without one must leave it empty, or Qt would show it.
      if (!item->isSeparator() && !item->text().contains(QLatin1Char('\t'))) {
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
      }
    }
  }
}

TEST_F(CommandWindow, OpenDialogCancelledChangesNothing) {
  prompts_.pathAnswer = std::nullopt;
  Command(kCmdOpen);
  EXPECT_EQ(prompts_.openDialogs.size(), 1u);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("Spindra by Morvane"));
}

// Plays a file drop as Qt delivers it: the enter event first, and the drop only if the target
// accepted the enter. sendEvent returns after the event is handled, so the mime data and both
// events can live on the stack.
void Drop(QWidget& target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
}

TEST_F(CommandWindow, DroppedFilesOpenOnlyTheFirst) {
  // The three widths differ, so the source width of 20 checked below tells which file was opened.
  const QString first = QString::fromStdString(WritePicture(QStringLiteral("first.png"), 20, 10));
  const QString second = QString::fromStdString(WritePicture(QStringLiteral("second.png"), 30, 10));
  const QString third = QString::fromStdString(WritePicture(QStringLiteral("third.png"), 40, 10));
  Drop(Window(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)});
  Settle();
  // The count of 3 comes from the folder, where the other two dropped files lie beside the first.
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("first.png (1 / 3) - Spindra by Morvane"));
  EXPECT_EQ(state_.document.sourceWidth, 20);

  // A dropped file that is no picture: the error, and the picture stays.
  Drop(Window(), {QUrl::fromLocalFile(QString::fromStdString(WriteText(QStringLiteral("notes.gif"))))});
  Settle();
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_EQ(prompts_.errors[0].rfind("Cannot open file.\n", 0), 0u) << prompts_.errors[0];
  EXPECT_EQ(state_.document.sourceWidth, 20);
}

TEST_F(CommandWindow, ExitClosesTheWindow) {
  Command(kCmdExit);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(CommandWindow, UnknownIdsDoNothing) {
  // None of these ids may ask for a rendering, turn the picture or change the zoom; the two checks
  // after the loop catch a change made by any of them.
  for (int id : {205, 211, 0, 999}) {
    Command(id);
    EXPECT_FALSE(Window().RenderPending());
  }
  EXPECT_EQ(state_.edit.Params().angle, 0.0);
  EXPECT_EQ(View().ZoomPercent(), 100);
}

}  // namespace

namespace {

TEST_F(CommandWindow, AMisnamedPictureOpensByItsContentAndTheStatusSaysSo) {
  // The helper writes PNG data under a .jpg name, so the file type expected below can come only
  // from the content.
  Window().OpenPath(WritePicture(QStringLiteral("holiday.jpg"), 8, 6));
  Settle();
  EXPECT_EQ(state_.document.fileType, kFileTypePng);
  EXPECT_EQ(state_.document.sourceWidth, 8);
  EXPECT_TRUE(prompts_.errors.empty());
  // The note is the status bar's temporary message, which Qt keeps apart from the widgets in the
  // bar, so it is read with currentMessage().
  EXPECT_EQ(Window().statusBar()->currentMessage(), QStringLiteral("Opened as PNG: the content is not JPEG."));
}

}  // namespace

namespace {

// A phone's HEIC opens in the window as in spindra-cli: upright, its profile kept for the screen.
TEST_F(CommandWindow, ARealIphoneHeicOpens) {
  Window().OpenPath(std::string(SPINDRA_TEST_DATA) + "/formats/iphone7.heic");
  Settle();
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(state_.document.fileType, kFileTypeHeif);
  EXPECT_EQ(state_.document.sourceWidth, 512);
  EXPECT_EQ(state_.document.sourceHeight, 300);
  EXPECT_FALSE(state_.document.metadata.icc.empty()) << "the Display P3 profile, for the screen's colours";
  // Its place among the corpus folder's pictures, however many it holds.
  EXPECT_TRUE(Window().windowTitle().startsWith(QStringLiteral("iphone7.heic (")));
  EXPECT_TRUE(Window().windowTitle().endsWith(QStringLiteral(") - Spindra by Morvane")));
}

}  // namespace
