// Pictures open upright for each of the eight orientations: a JPEG by its EXIF, a TIFF by its tag.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/metadata/MetadataReadBack.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "session/Flows.h"
#include "session/ScriptedPrompts.h"
#include "tests/support/ScratchDirTest.h"

namespace {

// The stored pixel shown at upright (x, y), written out from the meaning of each orientation
// (where the stored top row and left column end up), not from the code under test.
std::pair<int, int> StoredPosition(int orientation, int x, int y, int uprightWidth, int uprightHeight) {
  switch (orientation) {
    case 2: return {uprightWidth - 1 - x, y};
    case 3: return {uprightWidth - 1 - x, uprightHeight - 1 - y};
    case 4: return {x, uprightHeight - 1 - y};
    case 5: return {y, x};
    case 6: return {y, uprightWidth - 1 - x};
    case 7: return {uprightHeight - 1 - y, uprightWidth - 1 - x};
    case 8: return {uprightHeight - 1 - y, x};
    default: return {x, y};
  }
}

void ExpectUpright(const Bitmap& stored, const Bitmap& upright, int orientation) {
  const bool sideways = orientation >= 5;
  ASSERT_EQ(upright.width, sideways ? stored.height : stored.width) << "orientation " << orientation;
  ASSERT_EQ(upright.height, sideways ? stored.width : stored.height);
  int wrong = 0;
  for (int y = 0; y < upright.height; ++y)
    for (int x = 0; x < upright.width; ++x) {
      const auto [sx, sy] = StoredPosition(orientation, x, y, upright.width, upright.height);
      if (TopPixel(upright, x, y) != TopPixel(stored, sx, sy)) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "orientation " << orientation;
}

std::vector<std::uint8_t> ExifWithOrientation(int orientation) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
  exif["Exif.Image.Make"] = "Morvane";
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return blob;
}

// Sets the Orientation entry of the first directory of a little-endian TIFF in place.
void PatchTiffOrientation(std::vector<std::uint8_t>& file, int orientation) {
  auto read16 = [&](std::size_t at) { return file[at] | (file[at + 1] << 8); };
  auto read32 = [&](std::size_t at) { return read16(at) | (read16(at + 2) << 16); };
  ASSERT_EQ(file[0], 'I');
  const std::size_t ifd = static_cast<std::size_t>(read32(4));
  const int count = read16(ifd);
  for (int i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
    if (read16(entry) == 274) {
      file[entry + 8] = static_cast<std::uint8_t>(orientation);
      return;
    }
  }
  FAIL() << "no Orientation entry";
}

class OrientationTest : public ScratchDirTest, public ::testing::WithParamInterface<int> {};

TEST_P(OrientationTest, JpegOpensAsItsExifSays) {
  const int orientation = GetParam();
  SaveMetadata blocks;
  blocks.exif = ExifWithOrientation(orientation);
  const std::string path = Path("o.jpg");
  SaveOptions options;
  options.jpegQuality = 95;
  ASSERT_TRUE(SaveBitmap(SaveJpeg, Path("plain.jpg"), *PatternBitmap(24, 16), options));
  options.metadata = &blocks;
  ASSERT_TRUE(SaveBitmap(SaveJpeg, path, *PatternBitmap(24, 16), options));
  // The same scans without the EXIF block, through the same decoder: no tolerance needed.
  const BitmapPtr stored = LoadJpeg(Path("plain.jpg")).bitmap;
  ASSERT_TRUE(stored);
  AppState state;
  ScriptedPrompts prompts(true);
  ASSERT_EQ(OpenImageFile(state, prompts, path), 1);
  ExpectUpright(*stored, *state.document.sourceBitmap, orientation);
  EXPECT_EQ(state.document.metadata.orientation, orientation);
}

TEST_P(OrientationTest, PngOpensAsItsExifChunkSays) {
  const int orientation = GetParam();
  SaveMetadata blocks;
  blocks.exif = ExifWithOrientation(orientation);
  SaveOptions options;
  options.metadata = &blocks;
  const BitmapPtr stored = PatternBitmap(24, 16);
  ASSERT_TRUE(SaveBitmap(SavePng, Path("o.png"), *stored, options));
  const BitmapPtr upright = LoadPng(Path("o.png")).bitmap;
  ASSERT_TRUE(upright);
  ExpectUpright(*stored, *upright, orientation);
}

TEST_P(OrientationTest, TiffOpensAsItsTagSays) {
  const int orientation = GetParam();
  const BitmapPtr stored = PatternBitmap(24, 16);
  const std::string path = Path("o.tif");
  ASSERT_TRUE(SaveBitmap(SaveTiff, path, *stored, SaveOptions{}));
  std::vector<std::uint8_t> file = FileBytes(path);
  PatchTiffOrientation(file, orientation);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);
  const BitmapPtr upright = LoadTiff(path).bitmap;
  ASSERT_TRUE(upright);
  ExpectUpright(*stored, *upright, orientation);
}

INSTANTIATE_TEST_SUITE_P(All, OrientationTest, ::testing::Range(1, 9));

// The phone picture: Orientation 6 with a dark block at the stored top left, so upright it sits
// at the top right.
TEST(PhonePicture, OpensUpright) {
  AppState state;
  ScriptedPrompts prompts(true);
  ASSERT_EQ(OpenImageFile(state, prompts, MetadataData("phone.jpg")), 1);
  ASSERT_EQ(state.document.sourceWidth, 32);
  ASSERT_EQ(state.document.sourceHeight, 48);
  EXPECT_LT(TopPixel(*state.document.sourceBitmap, 29, 3)[1], 40);
  EXPECT_GT(TopPixel(*state.document.sourceBitmap, 2, 3)[1], 40);
}

}  // namespace
