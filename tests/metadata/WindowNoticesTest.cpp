// The window tells in its own words and language what a file could not keep or give.

#include <gtest/gtest.h>

#include <numbers>

#include "formats/Tiff.h"
#include "platform/Diagnostics.h"
#include "resources/Resources.h"
#include "session/Flows.h"
#include "session/Notices.h"
#include "session/Render.h"
#include "tests/metadata/MetadataReadBack.h"
#include "tests/session/Recording.h"
#include "tests/support/ScratchDirTest.h"

namespace {

TEST(WindowNotices, EachRecordedTextHasItsWindowTextInBothLanguages) {
  struct Case {
    const char* recorded;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {"maker note left out: its offsets would not stay valid", "Maker note left out: its offsets would not stay valid.",
       "メーカーノートを省きました（オフセットを保てません）。"},
      {"re-encoded: the sides are not a multiple of the JPEG block",
       "Re-encoded: the sides are not a multiple of the JPEG block.",
       "再エンコードしました（辺の長さが JPEG ブロックの倍数ではありません）。"},
      {"32-bit floating-point samples are not supported", "32-bit floating-point samples are not supported",
       "32 ビット浮動小数点のサンプルには対応していません。"},
      {"12-bit JPEG is not supported", "12-bit JPEG is not supported", "12 ビット JPEG には対応していません。"},
      {"only the first of 7 frames was turned", "Only the first of 7 frames was turned.",
       "7 フレームのうち最初のフレームだけを回転しました。"},
      {"EXIF block dropped (not readable)", "", ""},
      {"only the first of many frames was turned", "", ""},
  };
  for (const Case& c : cases) {
    SetLanguageForTesting(Language::English);
    EXPECT_EQ(WindowTextOf(c.recorded), c.english);
    SetLanguageForTesting(Language::Japanese);
    EXPECT_EQ(WindowTextOf(c.recorded), c.japanese);
  }
  SetLanguageForTesting(std::nullopt);
}

class WindowNoticeFlow : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    SetLanguageForTesting(Language::English);
    state.view = &view;
  }
  void TearDown() override { SetLanguageForTesting(std::nullopt); }

  RecordingView view;
  AppState state;
  ScriptedPrompts prompts{true};
};

TEST_F(WindowNoticeFlow, TheStatusBarSaysWhatTheSaveCouldNotKeep) {
  ASSERT_TRUE(OpenImageFile(state, prompts, MetadataData("canon-makernote.jpg")));
  state.edit.Apply(state.edit.Params().WithAngle(std::numbers::pi / 2));
  UpdateRotatedImage(state);
  ASSERT_TRUE(SaveImageFile(state, prompts, Path("turned.jpg")));
  EXPECT_EQ(view.notices.back(), "Re-encoded: the sides are not a multiple of the JPEG block.");
  ASSERT_TRUE(SaveImageFile(state, prompts, Path("turned.tif")));
  EXPECT_EQ(view.notices.back(), "Maker note left out: its offsets would not stay valid.");
}

TEST_F(WindowNoticeFlow, TheOpenErrorGivesTheRefusalsReason) {
  // A TIFF written by us, its sample format then declared floating point.
  const BitmapPtr picture = PatternBitmap(4, 4);
  ASSERT_TRUE(SaveBitmap(SaveTiff, Path("float.tif"), *picture, {}));
  std::vector<std::uint8_t> bytes = FileBytes(Path("float.tif"));
  // A SampleFormat entry (339, SHORT, 1, 3) in place of the Software tag's, which the reader
  // does not need.
  bool replaced = false;
  for (std::size_t at = 8; at + 12 <= bytes.size() && !replaced; at += 2)
    if (bytes[at] == 0x31 && bytes[at + 1] == 0x01 && bytes[at + 2] == 2 && bytes[at + 3] == 0) {
      const std::uint8_t entry[12] = {0x53, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0};
      std::copy(entry, entry + 12, bytes.begin() + static_cast<std::ptrdiff_t>(at));
      replaced = true;
    }
  ASSERT_TRUE(replaced);
  WriteFile(Path("float.tif"), bytes);
  EXPECT_FALSE(OpenImageFile(state, prompts, Path("float.tif")));
  ASSERT_EQ(prompts.errors.size(), 1u);
  EXPECT_EQ(prompts.errors[0], "Cannot open file.\n8-bit floating-point samples are not supported");
}

}  // namespace
