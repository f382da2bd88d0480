// Desktop habits through the real window: Save and Save As with the chosen type, the question
// before changes are lost, fit and wheel zoom, the recent list, the window's size kept, drops.

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "app/QtPrompts.h"
#include "app/Settings.h"
#include "formats/FormatTable.h"
#include "resources/Resources.h"
#include "session/Flows.h"
#include "tests/support/Pictures.h"
#include "tests/ui/WindowFixture.h"

namespace {

class HabitsWindow : public WindowFixture {
 protected:
  void TearDown() override {
    WindowFixture::TearDown();
    QFile::remove(SettingsFilePath());
  }
  std::string Path(const QString& name) { return folder_.filePath(name).toStdString(); }
};

// The format a file really holds, by its first bytes.
std::string Signature(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "missing";
  const QByteArray head = file.read(4);
  if (head.startsWith("BM")) return "BMP";
  if (head.startsWith("GIF8")) return "GIF";
  if (head.startsWith("\xFF\xD8")) return "JPEG";
  if (head.startsWith("\x89PNG")) return "PNG";
  if (head.startsWith("II*") || head.startsWith("MM")) return "TIFF";
  return "unknown";
}

// Answers the next Save As dialog: picks the filter `steps` entries below the preselected one
// as a user would (the type list's Down key) and types `name`.
// `replaced`, when set, is the file the dialog must ask about before it replaces it; the
// question is answered Yes and its text recorded there.
void AnswerSaveDialog(int steps, const QString& name, QString* replaced = nullptr) {
  QTimer::singleShot(0, [steps, name, replaced] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* types = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
    auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (types == nullptr || field == nullptr) {
      ADD_FAILURE() << "no file dialog with a type list and a name field";
      if (modal) modal->close();
      return;
    }
    // The dialog reads its folder in the background and selects the initial name once it has;
    // the user types after that.
    QTest::qWait(300);
    for (int i = 0; i < steps; ++i) QTest::keyClick(types, Qt::Key_Down);
    field->setText(name);
    QTimer::singleShot(0, [replaced] {
      auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (question == nullptr) return;
      if (replaced)
        *replaced = question->text();
      else
        ADD_FAILURE() << "unexpected question: " << question->text().toStdString();
      if (QAbstractButton* yes = question->button(QMessageBox::Yes))
        yes->click();
      else
        question->close();
    });
    QTest::keyClick(field, Qt::Key_Return);
    // A dialog that did not take the name (it would wait for the user) fails the case.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog did not accept " << name.toStdString();
      dialog->reject();
    }
  });
}

struct SaveAsCase {
  const char* typed;
  int steps;             // filters below TIFF's... counted from the preselected PNG pair
  const char* written;   // the file that must appear
  const char* format;
};

TEST_F(HabitsWindow, SaveAsAddsTheChosenTypesExtensionToANameWithoutOne) {
  Open(20, 10);  // photo.png: the PNG pair is preselected
  QtPrompts dialogs;
  dialogs.SetOwner(&Window());
  QDir(folder_.path()).mkdir(QStringLiteral("with.dot"));
  const SaveAsCase cases[] = {
      {"fresh", 0, "fresh.png", "PNG"},
      {"photo", 1, "photo.tif", "TIFF"},          // the last pair
      {"with.dot/shot", 1, "with.dot/shot.tif", "TIFF"},
      {"named.gif", 1, "named.gif", "GIF"},       // a typed extension decides alone
      {"plain.", 1, "plain.", "BMP"},             // a '.' after the last '/': the name stays
  };
  for (const SaveAsCase& c : cases) {
    AnswerSaveDialog(c.steps, QString::fromUtf8(c.typed));
    const std::optional<std::string> chosen =
        dialogs.AskSavePath(Path(QStringLiteral("photo")), BuildSaveFilters(), 4, "bmp");
    ASSERT_TRUE(chosen.has_value()) << c.typed;
    EXPECT_EQ(*chosen, Path(QString::fromUtf8(c.written))) << c.typed;
    ASSERT_TRUE(SaveImageFile(state_, prompts_, *chosen));
    EXPECT_EQ(Signature(*chosen), c.format) << c.typed;
  }

  // The replace question names the file the chosen type gives, not a BMP.
  QString question;
  AnswerSaveDialog(1, QStringLiteral("photo"), &question);
  const std::optional<std::string> again = dialogs.AskSavePath(Path(QStringLiteral("photo")), BuildSaveFilters(), 4, "bmp");
  EXPECT_EQ(again, Path(QStringLiteral("photo.tif")));
  EXPECT_TRUE(question.contains(QStringLiteral("photo.tif"))) << question.toStdString();
}

TEST_F(HabitsWindow, SaveWritesTheOpenFileAndSaveAsMovesItThere) {
  EXPECT_FALSE(Window().Action(kCmdSave)->isEnabled());
  Open(20, 10);
  EXPECT_TRUE(Window().Action(kCmdSave)->isEnabled());
  EXPECT_EQ(Window().Action(kCmdSave)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  Command(kCmdRotatePlus90);
  Settle();
  Command(kCmdSave);
  ASSERT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(BitmapOf(FormatOf(kFileTypePng).read(state_.document.filePath))->width, 10) << "turned and written over photo.png";

  prompts_.pathAnswer = Path(QStringLiteral("copy.bmp"));
  Command(kCmdSaveAs);
  EXPECT_EQ(state_.document.filePath, Path(QStringLiteral("copy.bmp")));
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("copy.bmp (1 / 2) - Spindra by Morvane"));
  Command(kCmdRotatePlus90);
  Settle();
  Command(kCmdSave);
  EXPECT_EQ(Signature(Path(QStringLiteral("copy.bmp"))), "BMP");
  EXPECT_EQ(BitmapOf(FormatOf(kFileTypePng).read(Path(QStringLiteral("photo.png"))))->width, 10)
      << "the Save after Save As leaves the first file alone";
  EXPECT_EQ(BitmapOf(FormatOf(kFileTypeBmp).read(Path(QStringLiteral("copy.bmp"))))->width, 20);
}

TEST_F(HabitsWindow, ClosingWithChangesAsksAndKeepsTheWindowUnlessAllowed) {
  Open(20, 10);
  EXPECT_TRUE(Window().close()) << "nothing changed: no question";
  EXPECT_TRUE(prompts_.saveChangesQuestions.empty());

  Window().show();
  Command(kCmdRotatePlus1);
  Command(kCmdRotateMinus1);
  EXPECT_TRUE(Window().close()) << "back where it was saved: nothing to lose";

  Window().show();
  Command(kCmdTransparent);  // a white background
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Cancel};
  EXPECT_FALSE(Window().close());
  EXPECT_TRUE(Window().isVisible());
  ASSERT_EQ(prompts_.saveChangesQuestions.size(), 1u);
  EXPECT_EQ(prompts_.saveChangesQuestions[0], "Save changes to photo.png?");

  // A save that fails keeps the window: the folder is gone.
  const std::string photo = state_.document.filePath;
  state_.document.filePath = Path(QStringLiteral("gone/photo.png"));
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Save};
  EXPECT_FALSE(Window().close());
  EXPECT_EQ(prompts_.errors, std::vector<std::string>{"Cannot save file.\nFolder '" +
                                                      Path(QStringLiteral("gone")) + "': No such file or folder."});

  state_.document.filePath = photo;
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Save};
  EXPECT_TRUE(Window().close());
  QImage saved(QString::fromStdString(photo));
  EXPECT_EQ(saved.pixel(0, 0), kTopLeft);
}

TEST_F(HabitsWindow, OpeningAnotherPictureAsksFirst) {
  Open(20, 10);
  const std::string other = WritePicture(QStringLiteral("other.png"), 30, 10);
  Command(kCmdGrow);
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Cancel};
  OpenAndWait(other);
  EXPECT_EQ(state_.document.sourceWidth, 20) << "cancelled: the picture stays";
  prompts_.pathAnswer = other;
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Cancel};
  Command(kCmdOpen);
  EXPECT_EQ(state_.document.sourceWidth, 20);
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Discard};
  OpenAndWait(other);
  EXPECT_EQ(state_.document.sourceWidth, 30);
  EXPECT_EQ(prompts_.saveChangesQuestions.size(), 3u);
}

TEST_F(HabitsWindow, FitToWindowPicksTheLargestZoomThatNeedsNoScrollBars) {
  SetClientSize(QSize(300, 200));
  EXPECT_FALSE(Window().Action(kCmdFitToWindow)->isEnabled());
  for (const QSize picture : {QSize(40, 30), QSize(1000, 300), QSize(7000, 10)}) {
    OpenAndWait(WritePicture(QStringLiteral("fit.png"), picture.width(), picture.height()));
    Settle();
    Command(kCmdFitToWindow);
    Settle();
    const QSize room = View().ClientSizeWithoutScrollBars();
    const int zoom = View().ZoomPercent();
    if (zoom == 10) continue;
    EXPECT_LE(picture.width() * zoom / 100, room.width()) << picture.width();
    EXPECT_LE(picture.height() * zoom / 100, room.height()) << picture.width();
    EXPECT_EQ(HorizontalBar().maximum(), 0);
    EXPECT_EQ(VerticalBar().maximum(), 0);
    if (zoom < 800) {
      const int next = zoom + 1;
      EXPECT_TRUE(picture.width() * next / 100 > room.width() || picture.height() * next / 100 > room.height());
    }
  }
  EXPECT_EQ(View().ZoomPercent(), 10) << "a picture too long even at 10 % stays at the smallest zoom";
  Command(kCmdZoom100);
  Command(kCmdFitToWindow);
  Command(kCmdZoomIn);
  EXPECT_EQ(View().ZoomPercent(), 20) << "zoom in doubles from the fitted zoom";
}

void Wheel(QWidget* target, QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
  QWheelEvent wheel(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &wheel);
}

TEST_F(HabitsWindow, CtrlWheelZoomsAboutThePointerAndTheWheelScrolls) {
  SetClientSize(QSize(200, 160));
  Open(400, 300, 100, 75);  // the top-left quarter is 100 x 75
  Command(kCmdZoom100);  // it opened fitted
  Settle();
  const QPoint pointer(30, 40);
  // At 100 % the picture overflows: put its point (90, 60) under the pointer.
  HorizontalBar().setValue(60);
  VerticalBar().setValue(20);
  Wheel(View().viewport(), pointer, 120, Qt::ControlModifier);
  EXPECT_EQ(View().ZoomPercent(), 200);
  EXPECT_EQ(HorizontalBar().value(), 2 * 90 - pointer.x());
  EXPECT_EQ(VerticalBar().value(), 2 * 60 - pointer.y());
  Wheel(View().viewport(), pointer, -120, Qt::ControlModifier);
  EXPECT_EQ(View().ZoomPercent(), 100);
  EXPECT_EQ(HorizontalBar().value(), 60);
  EXPECT_EQ(VerticalBar().value(), 20);

  // The wheel alone scrolls up and down, with Shift sideways.
  Wheel(View().viewport(), pointer, -120, Qt::NoModifier);
  EXPECT_GT(VerticalBar().value(), 20);
  EXPECT_EQ(HorizontalBar().value(), 60);
  const int down = VerticalBar().value();
  Wheel(View().viewport(), pointer, -120, Qt::ShiftModifier);
  EXPECT_GT(HorizontalBar().value(), 60);
  EXPECT_EQ(VerticalBar().value(), down);
  EXPECT_EQ(View().ZoomPercent(), 100);
}

QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text() + (action->isEnabled() ? "" : " (greyed)");
  return texts;
}

TEST_F(HabitsWindow, RecentFilesListTheLastPicturesAndSurviveARestart) {
  QMenu* menu = Window().RecentMenu();
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  EXPECT_EQ(MenuTexts(menu), (QStringList{"(Empty) (greyed)", "&Clear List (greyed)"}));

  for (int i = 0; i < 9; ++i) OpenAndWait(WritePicture(QStringLiteral("p%1.png").arg(i), 10, 10));
  OpenAndWait(WritePicture(QStringLiteral("R&D.png"), 10, 10));
  emit menu->aboutToShow();
  EXPECT_EQ(MenuTexts(menu), (QStringList{"&1 R&&D.png", "&2 p8.png", "&3 p7.png", "&4 p6.png", "&5 p5.png",
                                          "&6 p4.png", "&7 p3.png", "&8 p2.png", "&Clear List"}));

  // Chosen again, an entry moves to the top; a file gone meanwhile is removed, with the error.
  Command(kCmdRecentFile1 + 2);
  EXPECT_EQ(state_.document.filePath, Path(QStringLiteral("p7.png")));
  QFile::remove(folder_.filePath(QStringLiteral("p6.png")));
  Command(kCmdRecentFile1 + 3);
  EXPECT_EQ(prompts_.errors, std::vector<std::string>{"Cannot open file.\nNo such file or folder."});
  emit menu->aboutToShow();
  EXPECT_EQ(MenuTexts(menu).mid(0, 4), (QStringList{"&1 p7.png", "&2 R&&D.png", "&3 p8.png", "&4 p5.png"}));

  // A new window (a new run) reads the same list and the size the last one closed with.
  Window().resize(640, 420);
  ASSERT_TRUE(Window().close());
  AppState state;
  ScriptedPrompts prompts;
  MainWindow next(state, prompts);
  EXPECT_EQ(next.Recent().PathAt(0), Path(QStringLiteral("p7.png")));
  EXPECT_EQ(next.Recent().Count(), 7);
  EXPECT_EQ(next.size(), QSize(640, 420));
  next.ExecuteCommand(kCmdClearRecent);
  EXPECT_EQ(next.Recent().Count(), 0);
  QSettings written(SettingsFilePath(), QSettings::NativeFormat);
  EXPECT_EQ(written.childGroups(), (QStringList{"MainWindow", "RecentFiles"})) << "nothing else is kept";
}

void Drop(QWidget& target, const QList<QUrl>& urls, bool* entered) {
  QMimeData data;
  data.setUrls(urls);
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  *entered = enter.isAccepted();
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
}

TEST_F(HabitsWindow, DropsOpenTheFirstLocalFileOnlyAndNotUnderADialog) {
  const QString picture = QString::fromStdString(WritePicture(QStringLiteral("dropped.png"), 20, 10));
  bool entered = false;
  Drop(Window(), {QUrl(QStringLiteral("https://example.org/a.png"))}, &entered);
  Settle();
  EXPECT_FALSE(entered);
  EXPECT_TRUE(state_.document.filePath.empty());

  Drop(Window(), {QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(picture)}, &entered);
  Settle();
  EXPECT_TRUE(entered);
  EXPECT_EQ(state_.document.filePath, picture.toStdString());

  // Under an open dialog the drop is refused.
  state_.document.filePath.clear();
  QDialog dialog(&Window());
  QTimer::singleShot(0, [&] {
    Drop(Window(), {QUrl::fromLocalFile(picture)}, &entered);
    QCoreApplication::processEvents();
    dialog.reject();
  });
  dialog.exec();
  Settle();
  EXPECT_FALSE(entered);
  EXPECT_TRUE(state_.document.filePath.empty());
}

}  // namespace
