// The window's open and save errors say why on a second line, in the window's language, for
// failures met for real.

#include <unistd.h>

#include <QDir>
#include <functional>

#include "resources/Resources.h"
#include "tests/ui/WindowFixture.h"

namespace {

class ErrorReasonWindow : public WindowFixture {
 protected:
  // The language override is set through a free function, not a fixture member, so it would
  // outlive this test; the loop below ends on Japanese.
  void TearDown() override {
    SetLanguageForTesting(std::nullopt);
    WindowFixture::TearDown();
  }
  std::string Path(const QString& name) { return folder_.filePath(name).toStdString(); }
};

TEST_F(ErrorReasonWindow, OpenAndSaveErrorsGiveTheReasonInBothLanguages) {
  const std::string empty = Path(QStringLiteral("empty.png"));
  { QFile file(QString::fromStdString(empty)); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); }
  // A folder with a picture's extension, so the name alone does not tell it from a file.
  ASSERT_TRUE(QDir(QString::fromStdString(Path({}))).mkdir(QStringLiteral("album.png")));
  const std::string linked = Path(QStringLiteral("linked.png"));
  (void)WritePicture(QStringLiteral("linked.png"), 4, 4);
  // A second name for the same file raises its link count to 2, the number the save error quotes.
  ASSERT_EQ(::link(linked.c_str(), Path(QStringLiteral("second-name.png")).c_str()), 0);

  // Each attempt is a callable because it runs twice, once per language.
  struct Case {
    const char* what;
    std::function<void()> attempt;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {"an empty file", [&] { OpenAndWait(empty); }, "Cannot open file.\nThe file is empty.",
       "ファイルを開けませんでした。\nファイルが空です。"},
      {"a folder", [&] { OpenAndWait(Path(QStringLiteral("album.png"))); },
       "Cannot open file.\nIt is a folder, not a picture.", "ファイルを開けませんでした。\n画像ではなくフォルダーです。"},
      {"a file gone", [&] { OpenAndWait(Path(QStringLiteral("gone.png"))); },
       "Cannot open file.\nNo such file or folder.", "ファイルを開けませんでした。\nファイルまたはフォルダーがありません。"},
      {"a target with two names",
       [&] {
         prompts_.pathAnswer = linked;
         Command(kCmdSaveAs);
       },
       "Cannot save file.\nThe file has 2 hard links: save it under another name.",
       "ファイルを保存できませんでした。\nファイルに 2 個のハードリンクがあります。別の名前で保存してください。"},
  };
  // A good picture is open first, giving Save As something to write and the last check a known
  // width.
  Open(6, 4);
  for (const Language language : {Language::English, Language::Japanese}) {
    SetLanguageForTesting(language);
    for (const Case& c : cases) {
      // Emptied each time, so the comparison demands exactly one error from this attempt.
      prompts_.errors.clear();
      c.attempt();
      Settle();
      EXPECT_EQ(prompts_.errors, std::vector<std::string>{language == Language::English ? c.english : c.japanese})
          << c.what;
    }
  }
  // Width 6 comes from Open(6, 4); eight failed attempts, six of them opens, must not disturb it.
  EXPECT_EQ(state_.document.sourceWidth, 6) << "the picture shown stays";
}

}  // namespace
