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

// Each row is looked up once per language and compared as a whole string, so a change in wording,
// punctuation or a carried number fails here. An empty expectation means the lookup found no
// window text, in either language.
TEST(WindowNotices, EachRecordedTextHasItsWindowTextInBothLanguages) {
  struct Case {
    const char* recorded;
    const char* english;
    const char* japanese;
  };
  // Numbers in a recorded text must reach both window texts: "only the first of 7 frames" keeps
  // its 7, while "of many frames" has no number and gives an empty text. A file's quoted path is
  // dropped, but a folder's name is kept and its reason is translated on its own, so an unknown
  // reason after a known folder empties the whole text.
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
      // Refusals' reasons, as the error box's second line.
      {"is empty", "The file is empty.", "ファイルが空です。"},
      {"a folder, not a picture", "It is a folder, not a picture.", "画像ではなくフォルダーです。"},
      {"'/a/b c.jpg' ends early: 6 of 10 rows could be read", "The file is damaged: only 6 of 10 rows could be read.",
       "ファイルが壊れています。10 行のうち 6 行だけを読み込みました。"},
      {"ends early: the picture is incomplete", "The file ends early: the picture is incomplete.",
       "ファイルが途中で終わっています。画像の一部が欠けています。"},
      {"'x.jpg' has 5000 scans, more than a picture needs", "The file has 5000 scans, more than a picture needs.",
       "ファイルに 5000 個のスキャンがあり、画像に必要な数を超えています。"},
      {"not a HEIF file: Invalid input: No 'ftyp' box", "The file cannot be decoded as HEIF.", "HEIF としてデコードできません。"},
      {"'big.png' needs 12.0 GiB, this process may use 8.0 GiB", "The picture needs 12.0 GiB; this program may use 8.0 GiB.",
       "画像に 12.0 GiB が必要ですが、使えるのは 8.0 GiB までです。"},
      {"the turned picture is 70000 x 70000 pixels, more than the 2147483648 a picture may have",
       "The picture is 70000 × 70000 pixels, more than the 2147483648 a picture may have.",
       "画像は 70000 × 70000 ピクセルで、上限の 2147483648 ピクセルを超えています。"},
      {"Camera RAW files are only read: save as another format", "Camera RAW files can only be read: save as another format.",
       "Camera RAW ファイルは読み込みのみです。別の形式で保存してください。"},
      {"the WebP encoder failed", "The WebP encoder failed.", "WebP エンコーダーが失敗しました。"},
      {"cannot store the colour profile: Unsupported feature", "The colour profile could not be stored in the file.",
       "カラープロファイルをファイルに保存できませんでした。"},
      {"'/t/x.png' has 3 hard links; save under another name", "The file has 3 hard links: save it under another name.",
       "ファイルに 3 個のハードリンクがあります。別の名前で保存してください。"},
      {"permission denied", "Permission denied.", "アクセスが拒否されました。"},
      {"no space left on device", "No space is left on the disk.", "ディスクの空き容量がありません。"},
      {"folder '/gone': read-only file system", "Folder '/gone': The file system is read-only.",
       "フォルダー「/gone」: ファイルシステムが読み取り専用です。"},
      // Nothing the window has words for: no second line rather than a wrong one.
      {"folder '/gone': something new", "", ""},
      {"'x.jpg' has many scans, more than a picture needs", "", ""},
      {"permission denied!", "", ""},
      {"EXIF block dropped (not readable)", "", ""},
      {"only the first of many frames was turned", "", ""},
  };
  for (const Case& c : cases) {
    // The lookup takes no language argument, so the language has to be set before each call.
    SetLanguageForTesting(Language::English);
    EXPECT_EQ(WindowTextOf(c.recorded), c.english);
    SetLanguageForTesting(Language::Japanese);
    EXPECT_EQ(WindowTextOf(c.recorded), c.japanese);
  }
  // The language outlives this test, so the override is cleared for tests that run later in the
  // same process.
  SetLanguageForTesting(std::nullopt);
}

// Runs the real open and save flows with a view that records notices and prompts that record
// errors, so tests can compare the exact text shown.
class WindowNoticeFlow : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    // The expected texts below are English literals, so the result must not depend on the
    // machine's language.
    SetLanguageForTesting(Language::English);
    state.view = &view;
  }
  void TearDown() override { SetLanguageForTesting(std::nullopt); }

  // Declared before the state that points to it: members are destroyed in reverse order, so the
  // view outlives that pointer.
  RecordingView view;
  AppState state;
  ScriptedPrompts prompts{true};
};

TEST_F(WindowNoticeFlow, TheStatusBarSaysWhatTheSaveCouldNotKeep) {
  ASSERT_TRUE(OpenImageFile(state, prompts, MetadataData("canon-makernote.jpg")));
  // The angle is in radians, so this is a quarter turn. The rendering is then updated before
  // either save.
  state.edit.Apply(state.edit.Params().WithAngle(std::numbers::pi / 2));
  UpdateRotatedImage(state);
  ASSERT_TRUE(SaveImageFile(state, prompts, Path("turned.jpg")));
  // Only the latest notice is compared, so this check has to come before the second save adds its
  // own.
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
  // The search starts after the 8-byte TIFF header and steps by 2, as directories start at even
  // offsets and entries are 12 bytes long. It looks for tag 305 (0x31 + 0x01 * 256) with type 2,
  // ASCII. The size check leaves room for the 12 bytes copied below.
  for (std::size_t at = 8; at + 12 <= bytes.size() && !replaced; at += 2)
    if (bytes[at] == 0x31 && bytes[at + 1] == 0x01 && bytes[at + 2] == 2 && bytes[at + 3] == 0) {
      // Low byte first: 0x53 + 0x01 * 256 = 339. The value 3 sits in the entry itself, and since
      // one 12-byte entry replaces another, no offset or entry count in the file changes.
      const std::uint8_t entry[12] = {0x53, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0};
      std::copy(entry, entry + 12, bytes.begin() + static_cast<std::ptrdiff_t>(at));
      replaced = true;
    }
  // Without the replacement the file would still be an ordinary TIFF, and the refusal below would
  // test nothing.
  ASSERT_TRUE(replaced);
  WriteFile(Path("float.tif"), bytes);
  EXPECT_FALSE(OpenImageFile(state, prompts, Path("float.tif")));
  // Stops the test here if no error was recorded, since the next line reads the first one.
  ASSERT_EQ(prompts.errors.size(), 1u);
  // The general message comes first and the reason follows on a second line. The 8 is the size of
  // one sample, not of the 24-bit pixel.
  EXPECT_EQ(prompts.errors[0], "Cannot open file.\n8-bit floating-point samples are not supported");
}

}  // namespace
