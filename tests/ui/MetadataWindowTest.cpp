// The phone picture through the window: it opens upright, and Save As keeps its metadata,
// corrected, in each format that holds it.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "tests/ui/WindowFixture.h"

namespace {

std::string MetadataFixture(const std::string& name) {
  return (std::filesystem::path(SPINDRA_TEST_DATA) / "metadata" / name).string();
}

// A file that cannot be opened gives an empty vector rather than an error, because the stream
// iterator is then at its end from the start.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class MetadataWindow : public WindowFixture {};

TEST_F(MetadataWindow, SaveAsKeepsTheCorrectedMetadata) {
  const std::string phone = folder_.filePath(QStringLiteral("phone.jpg")).toStdString();
  std::filesystem::copy_file(MetadataFixture("phone.jpg"), phone);
  OpenAndWait(phone);
  Settle();
  ASSERT_EQ(state_.rendering.Width(), 32) << "opened upright";
  Command(kCmdRotatePlus1);
  Command(kCmdRotatePlus01, 5);
  Settle();
  const std::vector<std::uint8_t> profile = Bytes(MetadataFixture("adobe-rgb.icc"));
  for (const char* name : {"turned.jpg", "turned.png", "turned.tif"}) {
    const std::string path = folder_.filePath(QString::fromUtf8(name)).toStdString();
    prompts_.pathAnswer = path;
    Command(kCmdSaveAs);
    ASSERT_TRUE(prompts_.errors.empty()) << name;
    const ImageFileType type = FileTypeFromPath(path);
    const PictureMetadata saved = ReadMetadata(type, path);
    EXPECT_FALSE(saved.exif.empty()) << name;
    // The pixels are written upright already, so a tag other than 1 would make a reader turn them
    // a second time.
    EXPECT_EQ(saved.orientation, 1) << name;
    EXPECT_NE(saved.xmp.find("tiff:Orientation=\"1\""), std::string::npos) << name;
    // Comparing two bools checks both directions: PNG must come back without IPTC, JPEG and TIFF
    // must come back with it.
    EXPECT_EQ(saved.iptc.empty(), type == kFileTypePng) << name;
    EXPECT_EQ(saved.icc, profile) << name;
    // Reading the file back ties the metadata to the pixels: its width must be that of the turned
    // rendering, not the 32 of the picture as opened.
    const LoadedPicture reopened = FormatOf(type).read(path);
    ASSERT_TRUE(reopened.bitmap) << name;
    EXPECT_EQ(reopened.bitmap->width, state_.rendering.Width()) << name;
  }
}

// The canvas shows the Adobe RGB photo through its profile; the picture itself keeps its pixels.
TEST_F(MetadataWindow, TheCanvasShowsColoursAsTheProfileMeansThem) {
  const std::string phone = folder_.filePath(QStringLiteral("phone.jpg")).toStdString();
  std::filesystem::copy_file(MetadataFixture("phone.jpg"), phone);
  OpenAndWait(phone);
  Settle();
  ASSERT_FALSE(state_.document.metadata.icc.empty());
  const QImage converted = Screen();
  // A copy, taken before the clear below, so that the same profile can be put back at the end.
  const std::vector<std::uint8_t> profile = state_.document.metadata.icc;
  state_.document.metadata.icc.clear();
  // The profile was changed directly in the state, with no command run, so the viewport is
  // repainted by hand; repaint() paints at once, without waiting for the event loop.
  View().viewport()->repaint();
  const QImage plain = Screen();
  // The loop reads both images at the same coordinates, so their sizes must agree first.
  ASSERT_EQ(converted.size(), plain.size());
  int changed = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) changed += converted.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
  // The count runs over the whole grab, but the bar is set by the picture: 32 * 48 = 1536 pixels,
  // so at least 769 must differ.
  EXPECT_GT(changed, 32 * 48 / 2) << "most of the picture's pixels look different through the profile";
  state_.document.metadata.icc = profile;
  View().viewport()->repaint();
  EXPECT_EQ(Screen(), converted) << "the same again with the profile back";
}

}  // namespace
