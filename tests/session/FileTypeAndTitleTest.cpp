/*
 * Checks the texts around opening and saving: dialog filters in two languages, the window title,
 * the cutting of an extension and the colour question. Titles are read back from a RecordingView
 * and colour answers come from ScriptedPrompts, so no real window or dialog takes part. The forced
 * language is not held in AppState, so the tests that set it hand it back with std::nullopt at
 * their end.
 */
#include <gtest/gtest.h>

#include <string>

#include "session/Flows.h"
#include "tests/session/Recording.h"
#include "resources/Resources.h"

namespace {

TEST(FileFilterTest, PairsInOrderInBothLanguages) {
  SetLanguageForTesting(Language::English);
  const std::vector<FileFilter> open = BuildOpenFilters();
  ASSERT_EQ(open.size(), 7u);
  // Built from the format table, the English pictures pair lists every format read.
  const std::string all = "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff;*.heic;*.heif;*.hif;*.avif;*.webp;"
                          "*.jxl;*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef";
  EXPECT_EQ(open[0].text, "Pictures (" + all + ")");
  EXPECT_EQ(open[0].patterns, all);
  EXPECT_EQ(open[1].text, "All Files (*.*)");
  EXPECT_EQ(open[1].patterns, "*.*");
  // Then the formats beyond the first five, each on its own.
  EXPECT_EQ(open[2].text, "HEIF Image (*.heic;*.heif;*.hif)");
  EXPECT_EQ(open[3].text, "AVIF Image (*.avif)");
  EXPECT_EQ(open[4].text, "WebP Image (*.webp)");
  EXPECT_EQ(open[5].text, "JPEG XL Image (*.jxl)");
  EXPECT_EQ(open[6].text, "Camera RAW (*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef)");
  // Each save list is built while its own language is forced and compared only later, so one loop
  // can check both.
  const std::vector<FileFilter> englishSave = BuildSaveFilters();

  SetLanguageForTesting(Language::Japanese);
  const std::vector<FileFilter> japaneseOpen = BuildOpenFilters();
  ASSERT_EQ(japaneseOpen.size(), 7u);
  EXPECT_EQ(japaneseOpen[0].text, "画像 (" + all + ")");
  EXPECT_EQ(japaneseOpen[2].text, "HEIF 画像 (*.heic;*.heif;*.hif)");
  EXPECT_EQ(japaneseOpen[6].text, "RAW 画像 (*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef)");
  EXPECT_EQ(japaneseOpen[1].text, "すべてのファイル (*.*)");
  const std::vector<FileFilter> japaneseSave = BuildSaveFilters();
  SetLanguageForTesting(std::nullopt);

  for (const auto* save : {&englishSave, &japaneseSave}) {
    ASSERT_EQ(save->size(), 9u) << "camera RAW is read only";
    EXPECT_EQ((*save)[0].text, "BMP (*.bmp)");
    EXPECT_EQ((*save)[4].text, "TIFF (*.tif;*.tiff)");
    // Save As preselects pair type + 1: every pair's patterns must name its own type.
    for (std::size_t i = 0; i < save->size(); ++i) {
      // Splits the list at semicolons and asks for the type of a made-up name. For "*.tif;*.tiff"
      // the first end is 5, giving "*.tif" and the name "x.tif"; start moves to 6, no semicolon
      // follows, so end becomes the length 12, and start = 13 ends the loop.
      const std::string& patterns = (*save)[i].patterns;
      std::size_t start = 0;
      while (start < patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        const std::string pattern = patterns.substr(start, end - start);
        ASSERT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        EXPECT_EQ(FileTypeFromPath("x" + pattern.substr(1)), static_cast<ImageFileType>(i)) << pattern;
        start = end + 1;
      }
    }
  }
}

TEST(WindowTitleTest, FileNameOfThePathOrTheProgramName) {
  SetLanguageForTesting(Language::English);
  AppState state;
  RecordingView view;
  state.view = &view;
  EXPECT_EQ(WindowTitleText(state), "Spindra by Morvane");
  struct Case {
    const char* path;
    const char* expected;
  };
  // Percent signs must come through as plain text, not as a format, and the dot in my.dir must not
  // disturb the file name.
  const Case cases[] = {
      {"/home/user/photo.png", "photo.png - Spindra by Morvane"},
      {"photo.png", "photo.png - Spindra by Morvane"},
      {"/home/user/my.dir/picture", "picture - Spindra by Morvane"},
      {"/home/user/100%d %s.bmp", "100%d %s.bmp - Spindra by Morvane"},
      {"/home/user/写真.jpg", "写真.jpg - Spindra by Morvane"},
  };
  for (const Case& c : cases) {
    SetFilePath(state, c.path);
    UpdateWindowTitle(state);
    ASSERT_FALSE(view.titles.empty());
    EXPECT_EQ(view.titles.back(), c.expected);
  }
  SetLanguageForTesting(Language::Japanese);
  SetFilePath(state, "");
  EXPECT_EQ(WindowTitleText(state), "Spindra by Morvane");
  SetFilePath(state, "/x/photo.png");
  EXPECT_EQ(WindowTitleText(state), "photo.png - Spindra by Morvane");
  SetLanguageForTesting(std::nullopt);
}

TEST(FilePathTest, LongPathsAreKeptWhole) {
  AppState state;
  std::string path = "/";
  while (path.size() < 600) path += "folder-with-a-long-name/";
  // The folders bring the path to 601 characters (1 + 25 × 24) and the file name to 612;
  // SetFilePath may not shorten it.
  path += "picture.png";
  SetFilePath(state, path);
  EXPECT_EQ(state.document.filePath, path);
}

// RemoveExtension edits the string it is given, hence the copy of each path. Only a dot after the
// last slash counts: archive.tar.gz loses just .gz, my.dir/picture stays whole, and .hidden is all
// extension, which leaves the bare folder.
TEST(RemoveExtensionTest, CutsOnlyTheLastComponentsExtension) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/pics/cat.png", "/pics/cat"},
      {"/pics/archive.tar.gz", "/pics/archive.tar"},
      {"/home/user/my.dir/picture", "/home/user/my.dir/picture"},
      {"/pics/cat", "/pics/cat"},
      {"/pics/.hidden", "/pics/"},
      {"cat.png", "cat.png"},  // no folder part: left as it is
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    RemoveExtension(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

TEST(PickColorTest, CancelLeavesTheTargetWithoutAColour) {
  AppState state;
  ScriptedPrompts prompts;
  ColorRef target = 0x00123456;
  // The target is both question and answer: its old value is offered first, then a cancel
  // overwrites it with kNoColor. A caller that wants the old colour back must keep a copy.
  EXPECT_EQ(PickColor(state, prompts, &target, "Title"), 0);
  EXPECT_EQ(target, kNoColor);
  ASSERT_EQ(prompts.colorQuestions.size(), 1u);
  EXPECT_EQ(prompts.colorQuestions[0].initial, 0x00123456) << "the dialog starts from the old colour";
  EXPECT_EQ(prompts.colorQuestions[0].title, "Title");

  prompts.colorAnswer = 0x00AABBCC;
  EXPECT_EQ(PickColor(state, prompts, &target, "Again"), 1);
  EXPECT_EQ(target, 0x00AABBCC);
  EXPECT_EQ(prompts.colorQuestions[1].initial, kNoColor);
}

}  // namespace
