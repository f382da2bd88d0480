// Undo and redo in the window: every kind of change is one step, a held key's repeats are one,
// zooming is none, the items grey out, an open starts afresh, and undoing back to the saved
// edit leaves nothing to ask about.

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <numbers>
#include <tuple>
#include <vector>

#include "app/AngleInputDialog.h"
#include "platform/Diagnostics.h"
#include "resources/Resources.h"
#include "session/UnsavedChanges.h"
#include "tests/ui/WindowFixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

class UndoWindow : public WindowFixture {
 protected:
  // A 100 x 60 picture centred in a 400 x 300 client: its centre at (200, 150).
  void OpenCentred() {
    SetClientSize(QSize(400, 300));
    Open(100, 60, 50, 30);
  }
  QWidget* Surface() { return View().viewport(); }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(Surface(), (from + to) / 2);
    QTest::mouseMove(Surface(), to);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, to);
    Settle();
  }
  void TypeAngle(const QString& text) {
    Window().SetModalRunner([text](QDialog& dialog) {
      auto* angle = dynamic_cast<AngleInputDialog*>(&dialog);
      EXPECT_NE(angle, nullptr);
      if (!angle) return 0;
      angle->Field()->setText(text);
      angle->accept();
      return angle->result();
    });
    Command(kCmdRotateByAngle);
    Settle();
  }
  // A key as the keyboard sends it; `repeat` as a held key's repeats come.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
    QTest::simulateEvent(Surface(), true, key, modifiers, QString(), repeat);
    QTest::simulateEvent(Surface(), false, key, modifiers, QString(), repeat);
  }
  bool UndoEnabled() { return Window().Action(kCmdUndo)->isEnabled(); }
  bool RedoEnabled() { return Window().Action(kCmdRedo)->isEnabled(); }
  const EditParams& Edit() { return state_.edit.Params(); }
};

TEST_F(UndoWindow, EachKindOfChangeIsOneStepBackAndForth) {
  OpenCentred();
  EXPECT_FALSE(UndoEnabled());
  EXPECT_FALSE(RedoEnabled());

  std::vector<EditParams> seen{Edit()};
  Drag(QPoint(200, 200), QPoint(250, 150));  // a quarter turn by dragging
  ASSERT_DOUBLE_EQ(Edit().angle, kPi / 2);
  seen.push_back(Edit());
  Command(kCmdStraightenByLine);
  Drag(QPoint(100, 150), QPoint(300, 130));  // a line, nudged and applied
  Key(Qt::Key_Up, Qt::ShiftModifier);
  ASSERT_EQ(Edit().angle, seen.back().angle) << "a line waiting is no step yet";
  Key(Qt::Key_Return, Qt::NoModifier);
  ASSERT_NE(Edit().angle, seen.back().angle);
  seen.push_back(Edit());
  TypeAngle(QStringLiteral("12.5"));
  ASSERT_NEAR(Edit().angle, 12.5 * kPi / 180, 1e-12);
  seen.push_back(Edit());
  Key(Qt::Key_Right, Qt::ControlModifier);  // a key step
  seen.push_back(Edit());
  prompts_.colorAnswer = ColorRef{0x0000FF};
  Command(kCmdBackgroundColor);
  ASSERT_EQ(Edit().background, ColorRef{0x0000FF});
  seen.push_back(Edit());
  Command(kCmdCropToFit);
  Settle();
  seen.push_back(Edit());
  for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_NE(seen[i], seen[i - 1]) << i;

  // Zooming and scrolling are no steps.
  Command(kCmdZoom200);
  Settle();
  HorizontalBar().setValue(HorizontalBar().maximum());

  for (std::size_t i = seen.size() - 1; i > 0; --i) {
    EXPECT_TRUE(UndoEnabled());
    Key(Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Edit(), seen[i - 1]) << "undo to step " << i - 1;
    EXPECT_EQ(View().ZoomPercent(), 200);
  }
  EXPECT_FALSE(UndoEnabled());
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 0.00 Degree(s) Rotated. Zoom Rate 200%  |  100 × 60 px"));

  // Forward again, by both keys and the menu.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_TRUE(RedoEnabled());
    if (i % 3 == 0)
      Key(Qt::Key_Y, Qt::ControlModifier);
    else if (i % 3 == 1)
      Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    else
      Window().Action(kCmdRedo)->trigger();
    Settle();
    EXPECT_EQ(Edit(), seen[i]) << "redo to step " << i;
  }
  EXPECT_FALSE(RedoEnabled());

  // A new change after an undo drops what could be redone.
  Command(kCmdUndo);
  EXPECT_TRUE(RedoEnabled());
  Command(kCmdRotatePlus10);
  EXPECT_FALSE(RedoEnabled());
}

TEST_F(UndoWindow, AHeldKeysRepeatsAreOneStep) {
  OpenCentred();
  Key(Qt::Key_Right, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) Key(Qt::Key_Right, Qt::ControlModifier, true);
  Settle();
  EXPECT_NEAR(Edit().angle, 6 * kPi / 180, 1e-12);
  // Let go and pressed again: a new step; a repeat of another key than the one held is too.
  Key(Qt::Key_Right, Qt::ControlModifier);
  Key(Qt::Key_Right, Qt::ControlModifier, true);
  Key(Qt::Key_Down, Qt::ControlModifier, true);
  Settle();
  EXPECT_NEAR(Edit().angle, 18 * kPi / 180, 1e-12);

  Command(kCmdUndo);
  EXPECT_NEAR(Edit().angle, 8 * kPi / 180, 1e-12);
  Command(kCmdUndo);
  EXPECT_NEAR(Edit().angle, 6 * kPi / 180, 1e-12);
  Command(kCmdUndo);
  EXPECT_EQ(Edit().angle, 0.0);
  EXPECT_FALSE(UndoEnabled());
}

TEST_F(UndoWindow, UndoingBackToTheSavedEditLeavesNothingToAsk) {
  OpenCentred();
  Command(kCmdRotatePlus1);
  Command(kCmdTransparent);
  EXPECT_TRUE(HasUnsavedChanges(state_));
  Command(kCmdUndo);
  EXPECT_TRUE(HasUnsavedChanges(state_));
  Command(kCmdUndo);
  EXPECT_FALSE(HasUnsavedChanges(state_));
  Command(kCmdRedo);
  EXPECT_TRUE(HasUnsavedChanges(state_));

  // Another picture (the change discarded) starts with nothing to undo; a failed open keeps
  // the history of the picture still shown.
  prompts_.saveChangesAnswer = SaveChangesAnswer::Discard;
  Window().OpenPath(WriteText(QStringLiteral("bad.png")));
  Settle();
  (void)TakeFailureReason();  // the refusal's reason is no concern of the tests after this one
  EXPECT_TRUE(UndoEnabled());
  Window().OpenPath(WritePicture(QStringLiteral("other.png"), 80, 40));
  Settle();
  EXPECT_FALSE(UndoEnabled());
  EXPECT_FALSE(RedoEnabled());
  Command(kCmdUndo);
  EXPECT_EQ(Edit(), EditParams{});
}

TEST_F(UndoWindow, TheEditMenuComesAfterFileInBothLanguages) {
  const QList<QAction*> menus = Window().menuBar()->actions();
  ASSERT_GE(menus.size(), 2);
  EXPECT_EQ(menus[1]->text().toStdString(), LoadResString(StringId::EditMenu));
  for (const auto& [language, undo, redo] :
       {std::tuple{Language::English, "&Undo\tCtrl+Z", "&Redo\tCtrl+Shift+Z"},
        std::tuple{Language::Japanese, "元に戻す(&U)\tCtrl+Z", "やり直し(&R)\tCtrl+Shift+Z"}}) {
    const MenuDropDown& edit = MainMenu(language)[1];
    EXPECT_EQ(edit.text, language == Language::English ? "&Edit" : "編集(&E)");
    ASSERT_EQ(edit.items.size(), 2u);
    EXPECT_EQ(edit.items[0].text, undo);
    EXPECT_EQ(edit.items[1].text, redo);
  }
}

}  // namespace
