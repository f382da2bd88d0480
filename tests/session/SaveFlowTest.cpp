/*
 * Runs the save flows against real files in a scratch folder and reads the results back with the
 * program's own loaders. A test opens a picture, sets the answers the scripted user will give,
 * calls a flow, and then checks its return value (0 when nothing was saved), the prompts recorded,
 * the document's state and the file on disk. The prompts keep adding up through a test, so a count
 * covers all the saves since the list was last cleared.
 */
#include <filesystem>
#include <string>

#include "tests/session/FlowFixture.h"
#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "gif/Gif.h"
#include "session/Render.h"
#include "tests/support/Pictures.h"
#include "tests/support/PixelAt.h"

namespace {

// π / 6, in radians.
constexpr double kThirtyDegrees = 0.5235987755982988;
// Red sits in the lowest byte: 0x000000FF is read back as blue 0, green 0, red 255, and 0x0000FF00
// is therefore green.
constexpr ColorRef kRed = 0x000000FF;

class SaveFlowTest : public FlowFixture {
 protected:
  // The 32 x 32 PNG open and turned by 30 degrees: its corners are transparent.
  void OpenTurnedPicture() {
    // The ASSERT macros leave with a plain return, so this helper has to stay void.
    ASSERT_EQ(OpenImageFile(state, prompts, Place("picture.png", "pics/cat.png")), 1);
    state.edit.Apply(state.edit.Params().WithAngle(kThirtyDegrees));
    UpdateRotatedImage(state);
    ASSERT_NE(state.rendering.Whole(), nullptr);
    // Index 3 is alpha. The tests rely on a see-through corner and a solid centre, so both are
    // checked before any save.
    ASSERT_EQ(PixelAt(*state.rendering.Whole(), 0, 0, Rows::FromBottom)[3], 0);
    ASSERT_EQ(IsOpaqueCentre(*state.rendering.Whole()), true);
  }
  static bool IsOpaqueCentre(const Bitmap& bitmap) {
    return PixelAt(bitmap, bitmap.width / 2, bitmap.height / 2, Rows::FromBottom)[3] == 255;
  }
  // Chooses the reader from the path's extension; the result is null when nothing could be read,
  // which callers check first.
  static BitmapPtr Reload(const std::string& path) { return FormatOf(FileTypeFromPath(path)).read(path).bitmap; }
  // Pixels come as blue, green, red, alpha. The tolerance covers the colours only; alpha must be
  // exactly 255, also for 24-bit pictures that store none.
  static void ExpectColour(const std::array<int, 4>& pixel, int blue, int green, int red, int tolerance,
                           const std::string& what) {
    EXPECT_NEAR(pixel[0], blue, tolerance) << what;
    EXPECT_NEAR(pixel[1], green, tolerance) << what;
    EXPECT_NEAR(pixel[2], red, tolerance) << what;
    EXPECT_EQ(pixel[3], 255) << what;
  }
};

// With no background chosen, the transparent corners become white in the JPEG only. The parameters
// and the rendering on show must come out of the save as they went in.
TEST_F(SaveFlowTest, JpegWithTransparentBackgroundGetsWhiteCornersAndTheViewStaysTransparent) {
  OpenTurnedPicture();
  const Bitmap* rendering = state.rendering.Whole();
  const std::string out = Scratch("out.jpg");

  ASSERT_NE(SaveImageFile(state, prompts, out), 0);
  EXPECT_TRUE(prompts.errors.empty());
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_EQ(state.edit.Params().background, kNoColor);
  // The same pointer shows that the save did not put another bitmap in its place.
  EXPECT_EQ(state.rendering.Whole(), rendering);
  EXPECT_EQ(PixelAt(*state.rendering.Whole(), 0, 0, Rows::FromBottom)[3], 0) << "the rendering keeps its transparency";

  const BitmapPtr written = Reload(out);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->width, state.rendering.Width());
  // JPEG is lossy, so white may come back up to 3 off in each channel.
  ExpectColour(PixelAt(*written, 0, 0, Rows::FromBottom), 255, 255, 255, 3, "corner");
  ExpectColour(PixelAt(*written, written->width - 1, written->height - 1, Rows::FromBottom), 255, 255, 255, 3,
               "corner");
}

TEST_F(SaveFlowTest, BackgroundCompositeGoesToEveryWriter) {
  OpenTurnedPicture();
  state.edit.Apply(state.edit.Params().WithBackground(kRed));
  // The same red as the background, on purpose: if the GIF save below used this colour, the red
  // corners would turn transparent.
  state.document.gifTransparentColor = kRed;
  for (const char* name : {"out.bmp", "out.png", "out.tiff", "out.jpg", "out.xyz"}) {
    const std::string out = Scratch(name);
    ASSERT_NE(SaveImageFile(state, prompts, out), 0) << name;
    const BitmapPtr written = Reload(out);
    ASSERT_NE(written, nullptr) << name;
    EXPECT_EQ(written->BitsPerPixel(), 24) << name << ": a composite has no alpha";
    // Only JPEG may drift; the other formats must return the red exactly.
    const int tolerance = FileTypeFromPath(name) == kFileTypeJpeg ? 3 : 0;
    ExpectColour(PixelAt(*written, 0, 0, Rows::FromBottom), 0, 0, 255, tolerance, name);
  }
  EXPECT_TRUE(prompts.errors.empty());
  EXPECT_TRUE(prompts.colorQuestions.empty());
  EXPECT_EQ(state.edit.Params().background, kRed);

  // A GIF of the opaque composite asks no colour question; nothing in it is transparent.
  const std::string gif = Scratch("out.gif");
  ASSERT_NE(SaveImageFile(state, prompts, gif), 0);
  // This one is the GIF's colour loss question. The list was not cleared after the loop, so the
  // five saves before it asked nothing.
  EXPECT_EQ(prompts.questions.size(), 1u);
  EXPECT_TRUE(prompts.colorQuestions.empty());
  ColorRef transparent = kNoColor;
  const BitmapPtr written = LoadGif(gif, &transparent);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(transparent, kNoColor);
  ExpectColour(PixelAt(*written, 0, 0, Rows::FromBottom), 0, 0, 255, 0, "gif corner");
  EXPECT_EQ(state.document.gifTransparentColor, kRed);
}

// Answering No is the user's choice and not a failure: the save returns 0 but shows no error, and
// it stops before the colour question and before any file is made.
TEST_F(SaveFlowTest, GifQuestionNoEndsSilently) {
  OpenTurnedPicture();
  prompts.yes = false;
  const std::string out = Scratch("out.gif");
  EXPECT_EQ(SaveImageFile(state, prompts, out), 0);
  EXPECT_EQ(prompts.questions, std::vector<std::string>{LoadResString(StringId::GifColorLossQuestion)});
  EXPECT_NE(prompts.questions[0].find("\nDo you want to continue?"), std::string::npos);
  EXPECT_TRUE(prompts.errors.empty());
  EXPECT_TRUE(prompts.colorQuestions.empty());
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SaveFlowTest, TransparentGifAsksForTheTransparentColour) {
  OpenTurnedPicture();
  state.document.gifTransparentColor = 0x00445566;
  const std::string out = Scratch("out.gif");

  // Cancel: "Cannot save file.", no file, and the colour is gone.
  EXPECT_EQ(SaveImageFile(state, prompts, out), 0);
  ASSERT_EQ(prompts.colorQuestions.size(), 1u);
  EXPECT_EQ(prompts.colorQuestions[0].title, "Input GIF's Transparent Color");
  // The dialog opens on the colour the document already holds.
  EXPECT_EQ(prompts.colorQuestions[0].initial, 0x00445566);
  EXPECT_EQ(prompts.errors, std::vector<std::string>{"Cannot save file."});
  EXPECT_EQ(state.document.gifTransparentColor, kNoColor);
  EXPECT_FALSE(std::filesystem::exists(out));

  // Confirmed: the chosen colour is kept and written.
  prompts.errors.clear();
  prompts.colorAnswer = 0x0000FF00;
  EXPECT_NE(SaveImageFile(state, prompts, out), 0);
  EXPECT_TRUE(prompts.errors.empty());
  EXPECT_EQ(state.document.gifTransparentColor, 0x0000FF00);
  ColorRef transparent = kNoColor;
  EXPECT_NE(LoadGif(out, &transparent), nullptr);
  // Read from the file itself, so the colour reached the GIF and not just the document.
  EXPECT_EQ(transparent, 0x0000FF00);
}

// Without transparent pixels only the colour loss question is asked, and the document's
// transparent colour stays as it was.
TEST_F(SaveFlowTest, OpaqueGifAsksNoColour) {
  ASSERT_EQ(OpenImageFile(state, prompts, Place("picture.png", "cat.png")), 1);
  state.document.gifTransparentColor = 0x00445566;
  const std::string out = Scratch("out.gif");
  EXPECT_NE(SaveImageFile(state, prompts, out), 0);
  EXPECT_EQ(prompts.questions.size(), 1u);
  EXPECT_TRUE(prompts.colorQuestions.empty());
  EXPECT_EQ(state.document.gifTransparentColor, 0x00445566);
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(SaveFlowTest, NothingOpenFailsAndTouchesNothing) {
  for (const char* name : {"out.bmp", "out.gif", "out.jpg"}) {
    // Each name must produce exactly one message of its own.
    prompts.errors.clear();
    const std::string out = Scratch(name);
    EXPECT_EQ(SaveImageFile(state, prompts, out), 0) << name;
    EXPECT_EQ(prompts.errors, std::vector<std::string>{"Cannot save file."}) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
  // Even the GIF asks nothing: the missing picture is noticed before the colour loss question.
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_TRUE(prompts.colorQuestions.empty());
  EXPECT_EQ(state.edit.Params().background, kNoColor);
  EXPECT_EQ(state.document.gifTransparentColor, kNoColor);
}

TEST_F(SaveFlowTest, WriterFailureIsReportedAndTheTargetSurvives) {
  OpenTurnedPicture();
  prompts.errors.clear();
  EXPECT_EQ(SaveImageFile(state, prompts, Scratch("no-such-folder/out.png")), 0);
  // The message has two parts, the general line and, after a line break, the reason, which here
  // names the missing folder.
  EXPECT_EQ(prompts.errors, std::vector<std::string>{"Cannot save file.\nFolder '" + Scratch("no-such-folder") +
                                                     "': No such file or folder."});
  SetLanguageForTesting(Language::Japanese);
  prompts.errors.clear();
  // Here the target exists but is a folder; it must still be there afterwards, and both parts of
  // the message are in Japanese.
  EXPECT_EQ(SaveImageFile(state, prompts, dir_), 0) << "the target is a folder";
  EXPECT_EQ(prompts.errors, std::vector<std::string>{"ファイルを保存できませんでした。\n通常のファイルではありません。"});
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
}

TEST_F(SaveFlowTest, SaveAsStartsFromTheOpenFileWithoutItsExtension) {
  OpenTurnedPicture();
  // Opening the picture may already have set titles, so the one from Save As is counted from here.
  const std::size_t titles = view.titles.size();

  // An empty answer stands for a cancelled dialog: 0 is returned and no error is shown.
  prompts.pathAnswer.reset();
  EXPECT_EQ(ShowSaveAsDialog(state, prompts), 0);
  ASSERT_EQ(prompts.saveDialogs.size(), 1u);
  EXPECT_EQ(prompts.saveDialogs[0].initialPath, Scratch("pics/cat"));
  // The filter index counts from 1, while the list counts from 0: index 4 is filters[3].
  EXPECT_EQ(prompts.saveDialogs[0].filterIndex, 4) << "the PNG pair";
  EXPECT_EQ(prompts.saveDialogs[0].defaultSuffix, "bmp");
  ASSERT_EQ(prompts.saveDialogs[0].filters.size(), 9u);
  EXPECT_EQ(prompts.saveDialogs[0].filters[3].text, "PNG (*.png)");
  EXPECT_TRUE(prompts.errors.empty());

  // After Save As the picture lives in the file just written: its path, type and title are
  // the window's from now on, so that a later Save writes there and not over the original.
  prompts.pathAnswer = Scratch("copy.tiff");
  EXPECT_NE(ShowSaveAsDialog(state, prompts), 0);
  EXPECT_NE(Reload(Scratch("copy.tiff")), nullptr);
  EXPECT_EQ(state.document.filePath, Scratch("copy.tiff"));
  EXPECT_EQ(state.document.fileType, kFileTypeTiff);
  ASSERT_EQ(view.titles.size(), titles + 1);
  EXPECT_EQ(view.titles.back(), "copy.tiff - Spindra by Morvane");
  // This dialog opened before the copy was written, so it still starts from the old name; the next
  // one starts from the new name.
  EXPECT_EQ(prompts.saveDialogs[1].initialPath, Scratch("pics/cat"));
  prompts.pathAnswer.reset();
  ShowSaveAsDialog(state, prompts);
  EXPECT_EQ(prompts.saveDialogs[2].initialPath, Scratch("copy"));
  EXPECT_EQ(prompts.saveDialogs[2].filterIndex, 5) << "the TIFF pair";

  // Each format preselects its own pair.
  for (const auto& [fixture, name, index] : {std::tuple{"photo.jpg", "a.jpeg", 3}, std::tuple{"opaque.gif", "b.gif", 2},
                                             std::tuple{"picture.tiff", "c.tif", 5}, std::tuple{"picture.bmp", "d", 1}}) {
    // Places the first name's test picture under the second name, then cancels the dialog and
    // looks only at the preselected filter. The BMP placed as "d", with no extension, gets index
    // 1.
    ASSERT_EQ(OpenImageFile(state, prompts, Place(fixture, name)), 1) << name;
    prompts.pathAnswer.reset();
    ShowSaveAsDialog(state, prompts);
    EXPECT_EQ(prompts.saveDialogs.back().filterIndex, index) << name;
  }
}

TEST_F(SaveFlowTest, SaveCurrentFileUsesTheOpenPathOrAsks) {
  prompts.pathAnswer.reset();
  EXPECT_EQ(SaveCurrentFile(state, prompts), 0);
  EXPECT_EQ(prompts.saveDialogs.size(), 1u) << "no file open: Save As";

  // A path longer than 259 characters is saved under its own name, not a cut one.
  std::string folder = "nested";
  while (folder.size() < 300) folder += "/a-rather-long-folder-name";
  // Each round adds 26 characters, so the folder reaches 6 + 12 × 26 = 318. The length comes from
  // many short names because file systems also limit a single name.
  const std::string path = Place("picture.bmp", folder + "/picture.bmp");
  ASSERT_GT(path.size(), 300u);
  ASSERT_EQ(OpenImageFile(state, prompts, path), 1);
  EXPECT_EQ(state.document.filePath, path);
  state.edit.Apply(state.edit.Params().WithAngle(kThirtyDegrees));
  UpdateRotatedImage(state);
  const auto before = std::filesystem::file_size(path);
  EXPECT_NE(SaveCurrentFile(state, prompts), 0);
  // Still the one dialog from the start of the test: with a path known, nothing is asked.
  EXPECT_EQ(prompts.saveDialogs.size(), 1u);
  EXPECT_GT(std::filesystem::file_size(path), before) << "the turned picture replaced the file";
  float dpi = 0;
  const BitmapPtr written = BitmapOf(LoadBmp(path), &dpi);
  ASSERT_NE(written, nullptr);
  // No background is set, so the transparent corners are kept in a 32-bit file, unlike the 24-bit
  // composites above.
  EXPECT_EQ(written->BitsPerPixel(), 32);
  EXPECT_EQ(written->width, state.rendering.Width());
  // BMP stores whole pixels per metre: 2835 × 0.0254 = 72.009, so 72 dpi does not come back as
  // exactly 72.
  EXPECT_NEAR(dpi, 72.009f, 0.01f) << "the resolution is carried over";
}

}  // namespace
