// The window reads a picture on a worker: it shows the busy cursor and "Opening x…" at once,
// stays usable meanwhile, and takes the picture when read; Esc or the opening of another
// picture gives it up. A damaged file opens as the rows read, after saying so.

#include <QCursor>
#include <cstdio>
#include <QFile>
#include <QTest>

#include "tests/ui/WindowFixture.h"

namespace {

class OpeningWindow : public WindowFixture {
 protected:
  static bool BusyCursor() {
    return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  }
  QString Title() const { return window_->windowTitle(); }
};

TEST_F(OpeningWindow, APictureIsReadOnAWorkerUnderTheBusyCursorAndTheOpeningText) {
  OpenAndWait(WritePicture(QStringLiteral("first.png"), 40, 30));
  const QString before = Window().StatusText();
  Window().OpenPath(WritePicture(QStringLiteral("second.png"), 64, 48));
  // Back in the event loop at once: the picture comes with a later event.
  EXPECT_TRUE(Window().OpeningInProgress());
  EXPECT_TRUE(BusyCursor());
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Opening second.png\u2026"));
  EXPECT_EQ(state_.document.sourceWidth, 40) << "the open picture stays until the new one is read";
  EXPECT_TRUE(Window().Action(kCmdOpen)->isEnabled()) << "the menus stay usable";
  View().viewport()->repaint();

  WaitForOpening();
  EXPECT_FALSE(BusyCursor());
  EXPECT_EQ(state_.document.sourceWidth, 64);
  EXPECT_EQ(Title(), QStringLiteral("second.png (2 / 2) - Spindra by Morvane"));
  EXPECT_NE(Window().StatusText(), QStringLiteral("Opening second.png\u2026"));
  EXPECT_NE(Window().StatusText(), before);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Currently 0.00 Degree(s) Rotated. Zoom Rate 100%  |  64 × 48 px"))
      << "the new picture's status: angle 0, zoom 100, its own size";
}

// Esc gives the opening up: the window keeps what it had, its cursor and its status text.
TEST_F(OpeningWindow, EscGivesUpTheOpening) {
  OpenAndWait(WritePicture(QStringLiteral("first.png"), 40, 30));
  const QString status = Window().StatusText();
  Window().OpenPath(WritePicture(QStringLiteral("second.png"), 64, 48));
  ASSERT_TRUE(Window().OpeningInProgress());
  QTest::keyClick(&Window(), Qt::Key_Escape);
  EXPECT_FALSE(Window().OpeningInProgress());
  EXPECT_FALSE(BusyCursor());
  EXPECT_EQ(Window().StatusText(), status);
  Settle();
  EXPECT_EQ(state_.document.sourceWidth, 40);
  EXPECT_EQ(Title(), QStringLiteral("first.png (1 / 1) - Spindra by Morvane"));
  EXPECT_FALSE(Window().CancelOpening()) << "nothing left to give up";
  // What the given-up reader returns never arrives: a later opening is the one taken.
  OpenAndWait(WritePicture(QStringLiteral("third.png"), 20, 10));
  Settle();
  EXPECT_EQ(state_.document.sourceWidth, 20);
}

// Opening another picture gives up the one under way: only the last is opened and remembered.
TEST_F(OpeningWindow, OpeningAnotherPictureGivesUpTheOneUnderWay) {
  const std::string second = WritePicture(QStringLiteral("second.png"), 64, 48);
  const std::string third = WritePicture(QStringLiteral("third.png"), 20, 10);
  Window().OpenPath(second);
  Window().OpenPath(third);
  EXPECT_EQ(Window().StatusText(), QStringLiteral("Opening third.png\u2026"));
  WaitForOpening();
  Settle();
  EXPECT_FALSE(BusyCursor());
  EXPECT_EQ(state_.document.sourceWidth, 20);
  ASSERT_EQ(Window().Recent().Count(), 1);
  EXPECT_EQ(Window().Recent().PathAt(0), third);
}

// A file cut in its pixels: the message box says how many rows were read, and the picture is
// those rows, turned and shown as any other.
TEST_F(OpeningWindow, ADamagedFileOpensAsTheRowsReadAfterTheMessage) {
  prompts_.keepDamaged = true;  // as the window's own message box answers
  // Noise, so that the rows take the whole file and a cut falls among them.
  QImage noise(40, 100, QImage::Format_RGB32);
  std::uint32_t seed = 12345;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 40; ++x) noise.setPixel(x, y, 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8));
  const QString whole = folder_.filePath(QStringLiteral("whole.png"));
  ASSERT_TRUE(noise.save(whole, "PNG"));
  QFile file(whole);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QString cut = folder_.filePath(QStringLiteral("cut.png"));
  QFile out(cut);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes.left(bytes.size() * 6 / 10));
  out.close();

  OpenAndWait(cut.toStdString());
  ASSERT_EQ(prompts_.damageNotices.size(), 1u);
  int rowsRead = 0;
  ASSERT_EQ(std::sscanf(prompts_.damageNotices[0].c_str(), "The file is damaged: only %d of 100 rows could be read.", &rowsRead), 1)
      << prompts_.damageNotices[0];
  EXPECT_GT(rowsRead, 0);
  EXPECT_LT(rowsRead, 100);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(state_.document.sourceHeight, rowsRead);
  EXPECT_EQ(Title(), QStringLiteral("cut.png (1 / 2) - Spindra by Morvane"));
  Command(kCmdRotatePlus90);
  Settle();
  EXPECT_EQ(state_.rendering.Width(), rowsRead);
}

}  // namespace
