// The angle dialog, the About box and the menus in Japanese.

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <clocale>
#include <cmath>
#include <numbers>

#include "app/AboutBox.h"
#include "app/AngleInputDialog.h"
#include "app/QtPrompts.h"
#include "session/AngleText.h"
#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The state holds the angle in radians, and the field shows it as degrees with two decimals.
TEST(AngleDialogText, OpensWithTheAngleInDegreesSelected) {
  // Whole turns are not folded away: 7.853981633974483 radians is two and a half pi, so the field
  // reads 450.00 and not 90.00.
  const std::pair<double, const char*> cases[] = {
      {kPi / 2, "90.00"}, {-0.0017453292519943296, "-0.10"}, {0.0, "0.00"}, {7.853981633974483, "450.00"}};
  for (const auto& [angle, text] : cases) {
    AppState state;
    state.edit.Apply(state.edit.Params().WithAngle(angle));
    AngleInputDialog dialog(state);
    EXPECT_EQ(dialog.Field()->text(), QString::fromLatin1(text));
    // The whole text is selected, so the first key typed replaces the old angle.
    EXPECT_EQ(dialog.Field()->selectedText(), dialog.Field()->text());
  }
}

TEST(AngleDialogText, HugeAnglesFitTheFieldAndReadBack) {
  // With two decimals 1e200 would need 204 characters, more than the field holds, so such angles
  // must be written in a shorter form.
  for (double degrees : {1e120, 1e200, -1.7976931348623157e308 / 4}) {
    AppState state;
    state.edit.Apply(state.edit.Params().WithAngle(DegreesToRadians(degrees)));
    AngleInputDialog dialog(state);
    const QString text = dialog.Field()->text();
    EXPECT_LE(text.size(), kAngleFieldMaxLength);
    // The comparison is exact, so the shortened text must still carry every significant digit. It
    // is made against the stored angle turned back into degrees, because the trip through radians
    // can change the last bits of the number given.
    EXPECT_EQ(ParseAngleText(text.toStdString()), RadiansToDegrees(state.edit.Params().angle)) << text.toStdString();
  }
  // Up to the field's length the usual two decimals stay.
  EXPECT_EQ(AngleFieldText(DegreesToRadians(123456789.0)), "123456789.00");
}

// What a person types, in a locale with a decimal point and in one with a decimal comma:
// accepted texts turn the picture and close the dialog; anything else keeps it open with the
// angle untouched and a line beside the field saying what to type.
TEST(AngleDialogText, OkReadsAnAngleAsPeopleTypeItInEveryLocale) {
  // Either decimal mark works in either locale, and one degree sign or "deg" may follow the
  // number, with spaces around it or without.
  const std::pair<const char*, double> accepted[] = {
      {"45", 45},        {"-45", -45},         {"+2.5", 2.5},       {"2,3", 2.3},          {"-0,5", -0.5},
      {".5", 0.5},       {"7.", 7},            {"1e1", 10},         {"2.5E-1", 0.25},      {"  12.5  ", 12.5},
      {"30\u00B0", 30}, {" -1,25 \u00B0 ", -1.25}, {"90deg", 90}, {"90 deg", 90},        {"360", 360},
  };
  // Among these are texts that the C library's strtod would read, such as 0x10, inf and nan, and
  // numbers followed by something that is not exactly one known unit. Two decimal marks are
  // refused even when they differ, as in 1.2,3.
  const char* refused[] = {"", "   ", "abc", "12.5xyz", "2,3,4", "1.2,3", "1e", "--1", "deg", "\u00B0",
                           "1 2", "0x10", "inf", "nan", "12\u00B0\u00B0", "12 degrees", "5\u00B0C"};
  // The second entry stays empty until a German locale is found; the loop below reports an empty
  // entry as a failure.
  std::string locales[] = {"C", ""};
  // setlocale returns null for a locale that is not installed. When it succeeds it also switches
  // the whole process, which is why "C" is set again afterwards.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_ALL, name)) locales[1] = name;
  std::setlocale(LC_ALL, "C");
  // The hint is compared word for word below, so the language must not depend on the machine.
  SetLanguageForTesting(Language::English);
  for (const std::string& locale : locales) {
    if (locale.empty()) {
      ADD_FAILURE() << "no German locale installed (make one with: localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
      continue;
    }
    ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr);
    for (const auto& [typed, degrees] : accepted) {
      AppState state;
      // One radian is about 57.3 degrees, which no accepted text means, so an angle that was never
      // written cannot pass for a right one. It is applied before the listener is set and so is
      // not counted.
      state.edit.Apply(state.edit.Params().WithAngle(1.0));
      int applied = 0;
      state.edit.SetListener([&](const EditParams&) { ++applied; });
      AngleInputDialog dialog(state);
      dialog.Field()->setText(QString::fromUtf8(typed));
      dialog.accept();
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << locale << ": " << typed;
      // Exact equality: "2,3" must give the very double that the literal 2.3 gives.
      EXPECT_EQ(state.edit.Params().angle, DegreesToRadians(degrees)) << locale << ": " << typed;
      EXPECT_EQ(applied, 1) << locale << ": " << typed;
    }
    for (const char* typed : refused) {
      AppState state;
      state.edit.Apply(state.edit.Params().WithAngle(1.0));
      AngleInputDialog dialog(state);
      // A dialog that was never shown is not visible either, so without this the check that it
      // stays open would mean nothing.
      dialog.show();
      EXPECT_TRUE(dialog.Hint()->isHidden());
      dialog.Field()->setText(QString::fromUtf8(typed));
      dialog.accept();
      EXPECT_TRUE(dialog.isVisible()) << locale << ": " << typed;
      EXPECT_EQ(state.edit.Params().angle, 1.0) << locale << ": " << typed;
      EXPECT_FALSE(dialog.Hint()->isHidden()) << locale << ": " << typed;
      EXPECT_EQ(dialog.Hint()->text(), QStringLiteral("Type an angle in degrees, for example 2.5."));
      EXPECT_EQ(dialog.Field()->selectedText(), dialog.Field()->text());
      // Retyped, the angle is taken.
      dialog.Field()->setText(QStringLiteral("3"));
      // The same dialog is used again, so a refusal must leave nothing behind that blocks a later
      // good angle.
      dialog.accept();
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(state.edit.Params().angle, DegreesToRadians(3));
    }
  }
  std::setlocale(LC_ALL, "C");
  SetLanguageForTesting(Language::Japanese);
  {
    AppState state;
    AngleInputDialog dialog(state);
    dialog.Field()->setText(QStringLiteral("abc"));
    dialog.accept();
    EXPECT_EQ(dialog.Hint()->text(), QStringLiteral("角度を度で入力してください（例: 2.5）。"));
  }
  SetLanguageForTesting(std::nullopt);
  // The window test below compares the angle typed as 45 with kPi / 4 bit for bit, which holds
  // only if the conversion is exact here.
  EXPECT_EQ(DegreesToRadians(45), kPi / 4);
}

TEST(AngleDialogText, OkRefusesANumberBeyondTheDoubles) {
  // 1e400 reads as infinity: no picture can be turned by it; the largest double's degrees come
  // back from radians as infinity. The dialog stays open with the text selected for retyping.
  AppState state;
  state.edit.Apply(state.edit.Params().WithAngle(1.0));
  int applied = 0;
  state.edit.SetListener([&](const EditParams&) { ++applied; });
  AngleInputDialog dialog(state);
  dialog.show();
  for (const char* typed : {"1e400", "-1e400", "1.7976931348623157e308"}) {
    dialog.Field()->setText(QString::fromLatin1(typed));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << typed;
    EXPECT_EQ(dialog.Field()->selectedText(), QString::fromLatin1(typed));
    EXPECT_EQ(state.edit.Params().angle, 1.0);
    EXPECT_EQ(applied, 0);
  }
  // The largest finite degrees are taken.
  dialog.Field()->setText(QStringLiteral("1.7e308"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(state.edit.Params().angle, DegreesToRadians(1.7e308));
  EXPECT_EQ(applied, 1);
  // 1.7e308 degrees written out in full has 309 digits, so this also covers the shortened text
  // near the upper end of the range.
  AngleInputDialog again(state);
  EXPECT_EQ(ParseAngleText(again.Field()->text().toStdString()), RadiansToDegrees(state.edit.Params().angle));
}

TEST(AngleDialogText, TheFieldTakesAtMost127Characters) {
  AppState state;
  AngleInputDialog dialog(state);
  // QLineEdit cuts text set from code to its maximum length too, not only typed text.
  dialog.Field()->setText(QString(200, QLatin1Char('1')));
  EXPECT_EQ(dialog.Field()->text().size(), 127);
}

TEST(AngleDialogText, CancelAndEscapeLeaveTheAngle) {
  AppState state;
  state.edit.Apply(state.edit.Params().WithAngle(0.5));
  int applied = 0;
  state.edit.SetListener([&](const EditParams&) { ++applied; });
  AngleInputDialog dialog(state);
  dialog.show();
  dialog.Field()->setText(QStringLiteral("10"));
  // The line edit does not use Escape, so the key travels up to the dialog, and QDialog answers it
  // by rejecting.
  QTest::keyClick(dialog.Field(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(state.edit.Params().angle, 0.5);
  EXPECT_EQ(applied, 0);
}

using DialogWindow = WindowFixture;

TEST_F(DialogWindow, TheAngleCommandRerendersAfterOkAndAfterCancel) {
  Open(40, 30);
  // The runner is handed the dialog and plays the user, so the command finishes without waiting
  // for input.
  Window().SetModalRunner([](QDialog& dialog) {
    auto* angle = dynamic_cast<AngleInputDialog*>(&dialog);
    // An ASSERT macro returns without a value and would not compile in a lambda that returns int,
    // hence the expectation followed by a plain return.
    EXPECT_NE(angle, nullptr);
    if (!angle) return 0;
    angle->Field()->setText(QStringLiteral("45"));
    angle->accept();
    return angle->result();
  });
  Command(kCmdRotateByAngle);
  Settle();
  EXPECT_EQ(state_.edit.Params().angle, kPi / 4);
  // With Grow on, 40 × 30 turned by 45 degrees spans (40 + 30) × 0.7071 = 49.5 both ways, shown as
  // 49.
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 45.00 Degree(s) Rotated. Zoom Rate 100%  |  49 × 49 px"));

  // Cancel: the angle stays, and the command still re-renders (the zoom changed meanwhile
  // shows in the text).
  View().SetZoomPercent(50);
  Window().SetModalRunner([](QDialog& dialog) {
    dialog.reject();
    return dialog.result();
  });
  Command(kCmdRotateByAngle);
  // Checked before Settle, which would let the pending rendering finish.
  EXPECT_TRUE(Window().RenderPending());
  Settle();
  EXPECT_EQ(state_.edit.Params().angle, kPi / 4);
  // The size is the rendering's own, so halving the zoom leaves it at 49 × 49.
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 45.00 Degree(s) Rotated. Zoom Rate 50%  |  49 × 49 px"));
}

TEST_F(DialogWindow, F1OpensTheAboutBox) {
  // Qt delivers a window's shortcuts only while that window is active, so F1 would be lost without
  // this and the wait below.
  QApplication::setActiveWindow(&Window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QString opened;
  Window().SetModalRunner([&](QDialog& dialog) {
    opened = dialog.metaObject()->className();
    return 0;
  });
  QTest::keyClick(View().viewport(), Qt::Key_F1);
  EXPECT_EQ(opened, QStringLiteral("AboutBox"));
}

TEST(AboutBoxTest, BeepsAsItOpensAndEscapeClosesIt) {
  int beeps = 0;
  // The beep is passed in as a callback, so it can be counted without a sound.
  AboutBox box(nullptr, [&] { ++beeps; });
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About Spindra"));
  box.show();
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(box.findChild<QLabel*>() != nullptr);
  bool showsAddress = false;
  for (QLabel* label : box.findChildren<QLabel*>())
    showsAddress |= label->text() == QString::fromStdString(ContactAddress());
  EXPECT_TRUE(showsAddress);
  QStringList texts;
  for (QLabel* label : box.findChildren<QLabel*>()) texts << label->text();
  // The version spindra-cli --version prints, which the build takes from the project.
  EXPECT_TRUE(texts.contains(QStringLiteral("Spindra " SPINDRA_VERSION))) << texts.join(u'|').toStdString();
  // With an empty version the check above would be satisfied by the bare program name.
  EXPECT_FALSE(QStringLiteral(SPINDRA_VERSION).isEmpty());
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(beeps, 1);
}

TEST(JapaneseWindow, MenusAndTextsFollowTheLanguage) {
  // Set before the window and the dialog are built, so that both are made with Japanese texts.
  SetLanguageForTesting(Language::Japanese);
  AppState state;
  ScriptedPrompts prompts;
  {
    MainWindow window(state, prompts);
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("ファイル(&F)"), QStringLiteral("編集(&E)"), QStringLiteral("ズーム(&Z)"), QStringLiteral("回転(&R)"),
                                   QStringLiteral("背景(&B)"), QStringLiteral("ヘルプ(&H)")}));
    // Qt shows what follows the tab in the shortcut column. That is only text, so the key that
    // really triggers the action is checked separately.
    EXPECT_EQ(window.Action(kCmdRotatePlus1)->text(), QStringLiteral("+1度\tCtrl+→"));
    EXPECT_EQ(window.Action(kCmdRotatePlus1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(window.StatusText(), QStringLiteral("準備完了"));
    AngleInputDialog dialog(state);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("角度の入力"));
  }
  SetLanguageForTesting(Language::English);
}

TEST(NameFilters, PatternsGoWhereQtReadsThem) {
  // Qt separates patterns by spaces inside the parentheses, where the filters use semicolons.
  // "*.*" becomes "*", since as a plain glob it would miss names without a dot, and a label with
  // no parentheses gets its patterns appended.
  const std::pair<FileFilter, const char*> cases[] = {
      {{"PNG (*.png)", "*.png"}, "PNG (*.png)"},
      {{"JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)", "*.jpg;*.jpeg;*.jpe;*.jfif"}, "JPEG (*.jpg *.jpeg *.jpe *.jfif)"},
      {{"All Files (*.*)", "*.*"}, "All Files (*)"},
      {{"Pictures", "*.bmp;*.gif"}, "Pictures (*.bmp *.gif)"},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(QtNameFilter(filter), QString::fromUtf8(expected));
}

}  // namespace
