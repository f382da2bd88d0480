/*
 * Opens files through OpenImageFile and ShowOpenDialog and checks what then stands in the
 * document, the edit parameters, the view and the recorded prompts. FlowFixture supplies the
 * shared state, prompts and view; Place puts a fixture file under a chosen name, and Scratch gives
 * a path for a file the test makes itself. A successful open replaces the picture and resets the
 * view, while a failed one leaves both alone and reports one error. Errors pile up in the prompts,
 * so they are cleared between opens.
 */
#include <fstream>
#include <filesystem>
#include <string>

#include "tests/session/FlowFixture.h"
#include "formats/Bmp.h"
#include "platform/Diagnostics.h"
#include "tests/session/Recording.h"

namespace {

using OpenFlowTest = FlowFixture;

// The content decides the reader; the name only decides whether a notice is due. A name with no
// known ending counts as BMP: readme holding a BMP passes in silence, while readme holding a JPEG
// opens as JPEG with the notice that it is not BMP.
TEST_F(OpenFlowTest, ReaderFollowsTheContentAndSaysWhenTheNameDiffers) {
  struct Case {
    const char* fixture;
    const char* name;
    ImageFileType type;
    const char* notice;  // empty: the name was right
  };
  const Case cases[] = {
      {"photo.jpg", "photo.JPG", kFileTypeJpeg, ""},
      {"photo.jpg", "photo.Jpeg", kFileTypeJpeg, ""},
      {"photo.jpg", "photo.jfif", kFileTypeJpeg, ""},
      {"picture.tiff", "photo.tiff", kFileTypeTiff, ""},
      {"picture.png", "cat.PNG", kFileTypePng, ""},
      {"opaque.gif", "anim.gif", kFileTypeGif, ""},
      {"picture.bmp", "archive.bmp.gz", kFileTypeBmp, ""},
      {"picture.bmp", "readme", kFileTypeBmp, ""},
      {"picture.bmp", "my.dir/picture", kFileTypeBmp, ""},
      {"photo.jpg", "x.png", kFileTypeJpeg, "Opened as JPEG: the content is not PNG."},
      {"photo.jpg", "readme", kFileTypeJpeg, "Opened as JPEG: the content is not BMP."},
      {"picture.png", "my.dir/picture", kFileTypePng, "Opened as PNG: the content is not BMP."},
      {"picture.bmp", "photo.gif", kFileTypeBmp, "Opened as BMP: the content is not GIF."},
  };
  for (const Case& c : cases) {
    // Each case gets its own state and recorder, so notices cannot carry over; the prompts are the
    // fixture's and have to be cleared by hand.
    AppState fresh;
    RecordingView recorder;
    fresh.view = &recorder;
    prompts.errors.clear();
    const std::string path = Place(c.fixture, c.name);
    ASSERT_TRUE(OpenImageFile(fresh, prompts, path)) << c.fixture << " as " << c.name;
    EXPECT_EQ(fresh.document.fileType, c.type) << c.name;
    EXPECT_NE(fresh.document.sourceBitmap, nullptr) << c.name;
    EXPECT_TRUE(prompts.errors.empty()) << c.name;
    EXPECT_EQ(fresh.document.namedType.has_value(), *c.notice != 0) << c.name;
    EXPECT_EQ(recorder.notices, *c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{}) << c.name;
  }
  SetLanguageForTesting(Language::Japanese);
  AppState fresh;
  RecordingView recorder;
  fresh.view = &recorder;
  ASSERT_TRUE(OpenImageFile(fresh, prompts, Place("photo.jpg", "y.png")));
  EXPECT_EQ(recorder.notices, std::vector<std::string>{"JPEG として開きました（内容は PNG ではありません）。"});
}

TEST_F(OpenFlowTest, AFileOfNoKnownFormatSaysItsFirstBytes) {
  // The .jpg name does not help: the content matches no format, so the message lists its first
  // eight bytes in hexadecimal, from 3c for the opening bracket to 50 for the P of DOCTYPE.
  const std::string path = Scratch("page.jpg");
  std::ofstream(path) << "<!DOCTYPE html><html></html>";
  for (const Language language : {Language::English, Language::Japanese}) {
    SetLanguageForTesting(language);
    prompts.errors.clear();
    AppState fresh;
    EXPECT_FALSE(OpenImageFile(fresh, prompts, path));
    const std::string expected = language == Language::English
                                     ? "Cannot open file.\nFirst bytes: 3c 21 44 4f 43 54 59 50"
                                     : "ファイルを開けませんでした。\n先頭のバイト: 3c 21 44 4f 43 54 59 50";
    EXPECT_EQ(prompts.errors, std::vector<std::string>{expected});
  }
  (void)TakeFailureReason();
}

TEST_F(OpenFlowTest, SuccessfulOpenResetsTheView) {
  // The angle, zoom, size rule and background are first moved off their defaults; otherwise a
  // missing reset would go unseen.
  state.edit.Apply(state.edit.Params().WithAngle(1.0));
  view.zoomPercent = 400;
  state.edit.Apply(state.edit.Params().WithSizeRule(SizeRule::Keep));
  state.edit.Apply(state.edit.Params().WithBackground(0x000000FF));
  const std::string path = Place("picture.bmp", "shots/picture.bmp");

  ASSERT_EQ(OpenImageFile(state, prompts, path), 1);
  EXPECT_TRUE(prompts.errors.empty());
  EXPECT_EQ(state.document.filePath, path);
  EXPECT_EQ(state.document.fileType, kFileTypeBmp);
  EXPECT_EQ(state.edit.Params().angle, 0.0);
  EXPECT_EQ(view.zoomPercent, 100);
  EXPECT_EQ(state.edit.Params().sizeRule, SizeRule::Grow);
  EXPECT_EQ(state.edit.Params().background, kNoColor);
  // BMP keeps its resolution in whole pixels per metre: 2835 × 0.0254 = 72.009, the nearest it can
  // come to 72 dpi.
  EXPECT_NEAR(state.document.dpi, 72.009f, 0.001f);
  ASSERT_NE(state.document.sourceBitmap, nullptr);
  EXPECT_EQ(state.document.sourceWidth, 6);
  EXPECT_EQ(state.document.sourceHeight, 4);
  // The state has to be read before Whole(): no full rendering exists yet, and the next line still
  // expects that call to return one.
  EXPECT_EQ(state.rendering.State(), RenderingState::kPending) << "opening renders nothing in full";
  ASSERT_NE(state.rendering.Whole(), nullptr);
  EXPECT_EQ(state.rendering.Whole()->BitsPerPixel(), 32);
  EXPECT_EQ(state.rendering.Width(), 6);
  EXPECT_EQ(state.rendering.Height(), 4);
  ASSERT_FALSE(view.titles.empty());
  EXPECT_EQ(view.titles.back(), "picture.bmp - Spindra by Morvane");
  ASSERT_FALSE(view.statusTexts.empty());
  EXPECT_EQ(view.statusTexts.back(), "Currently 0.00 Degree(s) Rotated. Zoom Rate 100%  |  6 × 4 px");
  EXPECT_GE(view.layoutChanges, 1);
}

TEST_F(OpenFlowTest, FailedOpenKeepsTheEarlierPicture) {
  ASSERT_EQ(OpenImageFile(state, prompts, Place("picture.png", "cat.png")), 1);
  state.edit.Apply(state.edit.Params().WithAngle(0.5));
  view.zoomPercent = 200;
  state.edit.Apply(state.edit.Params().WithBackground(0x00FF0000));
  const Bitmap* source = state.document.sourceBitmap.get();
  // Whole() is called after the turn and before the attempts, so finding the same pointer
  // afterwards shows that no failure dropped or replaced the rendering.
  const Bitmap* rendering = state.rendering.Whole();
  const std::string path = state.document.filePath;
  const std::size_t titles = view.titles.size();
  const std::size_t statusTexts = view.statusTexts.size();

  const std::string broken = Place("photo.jpg", "broken.png");
  // The eight signature bytes are right, so the file is taken for a PNG and fails only in
  // decoding, instead of being reported by its first bytes. Binary mode keeps the line ends as
  // written, and trunc discards the JPEG that Place put there.
  std::ofstream(broken, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\n and then nothing";
  const std::string missing = Scratch("missing.png");
  const std::pair<std::string, std::string> attempts[] = {
      {broken, "Cannot open file.\nThe file cannot be decoded as PNG."},
      {missing, "Cannot open file.\nNo such file or folder."},
      {Scratch(""), "Cannot open file.\nIt is a folder, not a picture."},
  };
  for (const auto& [attempt, error] : attempts) {
    prompts.errors.clear();
    EXPECT_EQ(OpenImageFile(state, prompts, attempt), 0) << attempt;
    EXPECT_EQ(prompts.errors, std::vector<std::string>{error}) << attempt;
  }
  EXPECT_EQ(state.document.sourceBitmap.get(), source);
  EXPECT_EQ(state.rendering.Whole(), rendering);
  EXPECT_EQ(state.document.filePath, path);
  EXPECT_EQ(state.document.fileType, kFileTypePng);
  EXPECT_EQ(state.edit.Params().angle, 0.5);
  EXPECT_EQ(view.zoomPercent, 200);
  EXPECT_EQ(state.edit.Params().background, 0x00FF0000);
  EXPECT_EQ(view.titles.size(), titles);
  EXPECT_EQ(view.statusTexts.size(), statusTexts);

  SetLanguageForTesting(Language::Japanese);
  prompts.errors.clear();
  EXPECT_EQ(OpenImageFile(state, prompts, missing), 0);
  EXPECT_EQ(prompts.errors, std::vector<std::string>{"ファイルを開けませんでした。\nファイルまたはフォルダーがありません。"});
}

TEST_F(OpenFlowTest, GifTransparentColourAcrossOpens) {
  const std::string opaqueGif = Place("opaque.gif", "opaque.gif");
  const std::string transparentGif = Place("transparent.gif", "transparent.gif");
  const std::string png = Place("picture.png", "picture.png");
  const std::string brokenGif = Scratch("broken.gif");
  std::ofstream(brokenGif, std::ios::binary) << "GIF89a and nothing a GIF needs";
  constexpr ColorRef kRed = 0x000000FF;  // palette entry 2 of transparent.gif

  // A colour is planted so that its clearing can be seen. A GIF that opens sets this field, to
  // kNoColor if it has no transparent entry, while a PNG leaves what stands there; that is why the
  // red survives the PNG opened after transparent.gif.
  state.document.gifTransparentColor = 0x00123456;  // an earlier colour choice
  ASSERT_EQ(OpenImageFile(state, prompts, opaqueGif), 1);
  EXPECT_EQ(state.document.gifTransparentColor, kNoColor);
  EXPECT_EQ(state.document.dpi, 0.0f);
  ASSERT_EQ(OpenImageFile(state, prompts, png), 1);
  EXPECT_EQ(state.document.gifTransparentColor, kNoColor);

  ASSERT_EQ(OpenImageFile(state, prompts, transparentGif), 1);
  EXPECT_EQ(state.document.gifTransparentColor, kRed);
  ASSERT_EQ(OpenImageFile(state, prompts, png), 1);
  EXPECT_EQ(state.document.gifTransparentColor, kRed);
  EXPECT_EQ(OpenImageFile(state, prompts, brokenGif), 0);
  EXPECT_EQ(state.document.gifTransparentColor, kRed) << "a failed open changes nothing";
  ASSERT_EQ(OpenImageFile(state, prompts, opaqueGif), 1);
  EXPECT_EQ(state.document.gifTransparentColor, kNoColor);
}

TEST_F(OpenFlowTest, OpenDialogStartsOnTheCurrentFile) {
  // An empty answer plays the user cancelling. With no picture open there is no path to start on,
  // and filterIndex counts from 1, so 1 is the pictures pair.
  prompts.pathAnswer.reset();
  EXPECT_EQ(ShowOpenDialog(state, prompts), 0);
  ASSERT_EQ(prompts.openDialogs.size(), 1u);
  EXPECT_EQ(prompts.openDialogs[0].initialPath, "");
  EXPECT_EQ(prompts.openDialogs[0].filterIndex, 1);
  EXPECT_EQ(prompts.openDialogs[0].defaultSuffix, "bmp");
  ASSERT_EQ(prompts.openDialogs[0].filters.size(), BuildOpenFilters().size());
  EXPECT_EQ(prompts.openDialogs[0].filters[0].patterns, BuildOpenFilters()[0].patterns);
  EXPECT_TRUE(prompts.errors.empty()) << "a cancelled dialog shows nothing";

  const std::string cat = Place("picture.png", "pics/cat.png");
  prompts.pathAnswer = cat;
  EXPECT_EQ(ShowOpenDialog(state, prompts), 1);
  EXPECT_EQ(state.document.filePath, cat);
  // The dialog takes its starting path from the document before the chosen file is opened, so it
  // starts on cat.png; as the missing file fails to open, cat.png also stays the current file.
  prompts.pathAnswer = Scratch("missing.png");
  EXPECT_EQ(ShowOpenDialog(state, prompts), 0);
  EXPECT_EQ(prompts.openDialogs.back().initialPath, cat);
  EXPECT_EQ(prompts.errors, std::vector<std::string>{"Cannot open file.\nNo such file or folder."});
  EXPECT_EQ(state.document.filePath, cat);
}

// A file that ends early: the window's answer opens the rows read, after the message saying how
// many of how many; spindra-cli's (the scripted default) refuses it with the reason.
TEST_F(OpenFlowTest, AFileThatEndsEarlyOpensAsItsRowsOrIsRefused) {
  BitmapPtr picture = CreateBitmap(8, 10, 24);
  ASSERT_TRUE(picture);
  const std::string whole = Scratch("whole.bmp");
  ASSERT_TRUE(SaveBitmap(SaveBmp, whole, *picture, {}));
  std::filesystem::copy_file(whole, Scratch("cut.bmp"));
  // A row is 8 × 3 = 24 bytes with no padding, so ten rows are 240. Cutting 3 × 24 + 1 = 73 leaves
  // 167: six whole rows (144) and 23 bytes of a seventh, which does not count because its last
  // byte is gone.
  std::filesystem::resize_file(Scratch("cut.bmp"), std::filesystem::file_size(whole) - 3 * 24 - 1);
  const std::string cut = Scratch("cut.bmp");

  (void)TakeFailureReason();
  EXPECT_FALSE(OpenImageFile(state, prompts, cut));
  EXPECT_EQ(prompts.errors,
            std::vector<std::string>{"Cannot open file.\nThe file is damaged: only 6 of 10 rows could be read."});
  EXPECT_EQ(TakeFailureReason(), "'" + cut + "' ends early: 6 of 10 rows could be read");
  EXPECT_EQ(state.document.sourceBitmap, nullptr);

  prompts.errors.clear();
  prompts.damageNotices.clear();
  // keepDamaged plays the user agreeing to open what could be read. The same sentence then arrives
  // as a damage notice, without the words that the file cannot be opened, and no failure reason
  // may remain.
  prompts.keepDamaged = true;
  ASSERT_TRUE(OpenImageFile(state, prompts, cut));
  EXPECT_TRUE(prompts.errors.empty());
  EXPECT_EQ(prompts.damageNotices, std::vector<std::string>{"The file is damaged: only 6 of 10 rows could be read."});
  EXPECT_TRUE(TakeFailureReason().empty());
  ASSERT_NE(state.document.sourceBitmap, nullptr);
  EXPECT_EQ(state.document.sourceBitmap->height, 6);
  // The document takes the height of the rows read, not the ten the file was saved with, so that
  // its size and its bitmap agree.
  EXPECT_EQ(state.document.sourceHeight, 6);
  EXPECT_EQ(state.document.filePath, cut);
}

}  // namespace
