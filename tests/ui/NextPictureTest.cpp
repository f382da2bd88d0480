// Next Picture and Previous Picture walk the picture files of the open one's folder in natural
// order, ask before unsaved changes are lost, and the title says where the picture stands.

#include <QDir>
#include <QImage>

#include "app/FolderPictures.h"
#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

class NextPictureWindow : public WindowFixture {
 protected:
  void TearDown() override {
    SetLanguageForTesting(std::nullopt);
    WindowFixture::TearDown();
  }
  // A small picture in `format` under `name`.
  void Write(const QString& name, const char* format) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder_.filePath(name), format)) << name.toStdString();
  }
  void WriteMixedFolder() {
    Write(QStringLiteral("img10.bmp"), "BMP");
    Write(QStringLiteral("IMG2.png"), "PNG");
    Write(QStringLiteral("img1.jpg"), "JPEG");
    Write(QStringLiteral("img3.PNG"), "PNG");
    (void)WriteText(QStringLiteral("notes.txt"));
    (void)WriteText(QStringLiteral("img4.xyz"));
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("img5.png")));  // a folder, not a file
  }
  QString Name() const { return QFileInfo(QString::fromStdString(state_.document.filePath)).fileName(); }
  void Key(Qt::Key key) {
    QTest::keyClick(View().viewport(), key);
    WaitForOpening();
    Settle();
  }
};

TEST_F(NextPictureWindow, WalksTheFolderInNaturalOrderWithThePlaceInTheTitle) {
  WriteMixedFolder();
  OpenAndWait(folder_.filePath(QStringLiteral("IMG2.png")).toStdString());
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("IMG2.png (2 / 4) - Spindra by Morvane"));

  const char* forward[] = {"img3.PNG", "img10.bmp", "img10.bmp"};  // the last stays the last
  for (const char* name : forward) {
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Name(), QString::fromUtf8(name));
  }
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("img10.bmp (4 / 4) - Spindra by Morvane"));
  SetLanguageForTesting(Language::Japanese);
  const char* back[] = {"img3.PNG", "IMG2.png", "img1.jpg", "img1.jpg"};
  for (const char* name : back) {
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Name(), QString::fromUtf8(name));
  }
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("img1.jpg (1 / 4) - Spindra by Morvane"));
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(NextPictureWindow, UnsavedChangesAreAskedAboutFirst) {
  WriteMixedFolder();
  OpenAndWait(folder_.filePath(QStringLiteral("img1.jpg")).toStdString());
  Command(kCmdRotatePlus10);
  prompts_.saveChangesAnswers = {SaveChangesAnswer::Cancel, SaveChangesAnswer::Discard};
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Name(), QStringLiteral("img1.jpg")) << "cancelled: the changed picture stays";
  EXPECT_NE(state_.edit.Params().angle, 0.0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Name(), QStringLiteral("IMG2.png"));
  EXPECT_EQ(prompts_.saveChangesQuestions,
            (std::vector<std::string>{"Save changes to img1.jpg?", "Save changes to img1.jpg?"}));
}

// The keys are the commands' now: they no longer scroll the canvas, even with no picture to go to.
TEST_F(NextPictureWindow, PageKeysDoNotScroll) {
  Open(400, 300);
  Command(kCmdZoom200);
  Settle();
  ASSERT_GT(VerticalBar().maximum(), 0);
  const int before = VerticalBar().value();
  Key(Qt::Key_PageDown);
  EXPECT_EQ(VerticalBar().value(), before);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(VerticalBar().value(), before);
  EXPECT_EQ(Name(), QStringLiteral("photo.png"));
}

TEST(FolderPictures, NaturalOrderFromAnyName) {
  const QStringList pictures = {"/f/a1.png", "/f/A2.jpg", "/f/a10.png", "/f/b.tif"};
  struct Case {
    const char* from;
    int step;
    const char* expected;
  };
  const Case cases[] = {
      {"/f/a1.png", 1, "/f/A2.jpg"},   {"/f/A2.jpg", 1, "/f/a10.png"}, {"/f/b.tif", 1, ""},
      {"/f/a1.png", -1, ""},           {"/f/a10.png", -1, "/f/A2.jpg"},
      {"/f/a5.txt", 1, "/f/a10.png"},  // not itself one of them: the neighbours by name
      {"/f/a5.txt", -1, "/f/A2.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureAfter(pictures, QString::fromUtf8(c.from), c.step), QString::fromUtf8(c.expected)) << c.from << c.step;
  EXPECT_EQ(PlaceAmong(pictures, "/f/a10.png").index, 2);
  EXPECT_EQ(PlaceAmong(pictures, "/f/a5.txt").index, -1);
}

}  // namespace
