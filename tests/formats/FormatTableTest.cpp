// The format table against what depends on it: the extensions the paths use and the Save As
// filter pairs in each language's string table, and every reader and writer refusing alike.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "formats/FormatTable.h"
#include "platform/InputFile.h"
#include "resources/Resources.h"
#include "tests/support/BytesRead.h"
#include "tests/support/PixelAt.h"
#include "tests/support/ScratchDirTest.h"

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

TEST(FileTypeTest, ExtensionAloneDecides) {
  struct Case {
    const char* path;
    ImageFileType expected;
  };
  const Case cases[] = {
      {"photo.JPG", kFileTypeJpeg},
      {"photo.Jpeg", kFileTypeJpeg},
      {"photo.jfif", kFileTypeJpeg},
      {"photo.jpe", kFileTypeJpeg},
      {"photo.tiff", kFileTypeTiff},
      {"photo.TIF", kFileTypeTiff},
      {"anim.Gif", kFileTypeGif},
      {"/pics/cat.png", kFileTypePng},
      {"picture.bmp", kFileTypeBmp},
      {".png", kFileTypePng},
      {"archive.bmp.gz", kFileTypeBmp},
      {"archive.png.bak", kFileTypeBmp},
      {"readme", kFileTypeBmp},
      {"out.xyz", kFileTypeBmp},
      {"photo.", kFileTypeBmp},
      {"photo.jpgx", kFileTypeBmp},
      {"photo.jp", kFileTypeBmp},
      {"", kFileTypeBmp},
      // The last '.' of the whole path counts, so a dotted folder over a plain name is BMP.
      {"/home/user/my.dir/picture", kFileTypeBmp},
      {"/home/user/shots.png/picture", kFileTypeBmp},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypeFromPath(c.path), c.expected) << c.path;
}

TEST(FormatTable, RowsAgreeWithTheExtensionsAndTheFilterTexts) {
  ASSERT_EQ(FileFormats().size(), 10u);
  std::string allExtensions;
  for (const FileFormat& format : FileFormats()) {
    SCOPED_TRACE(format.name);
    EXPECT_EQ(&FormatOf(format.type), &format);
    ASSERT_FALSE(format.extensions.empty());
    std::string patterns;
    for (std::string_view extension : format.extensions) {
      EXPECT_EQ(FileTypeFromPath("picture" + std::string(extension)), format.type) << extension;
      EXPECT_EQ(FileTypeFromPath("/a.b/PICTURE" + Upper(extension)), format.type) << extension;
      patterns += (patterns.empty() ? "*" : ";*") + std::string(extension);
      allExtensions += (allExtensions.empty() ? "" : " ") + std::string(extension);
    }
    // The Save As pair names exactly the table's extensions, in its order, in every language.
    for (Language language : {Language::English, Language::Japanese}) {
      EXPECT_EQ(LoadResString(language, format.filterPatterns), patterns);
      const std::string text = LoadResString(language, format.filterText);
      if (format.openFilter) {
        // The later formats' texts are words of each language, with the patterns after them.
        EXPECT_TRUE(text.ends_with(" (" + patterns + ")")) << text;
      } else {
        EXPECT_EQ(text, std::string(format.name) + " (" + patterns + ")");
      }
    }
  }
  EXPECT_EQ(ExtensionList(), allExtensions);
  // The metadata and a lossless writer's kept copy come from the bytes the decoder read.
  for (const FileFormat& format : FileFormats()) {
    SCOPED_TRACE(format.name);
    EXPECT_TRUE(format.wholeFile || (format.readMetadata == nullptr && format.lossless == nullptr));
    EXPECT_EQ(format.readMetadata != nullptr, format.metadata != 0);
    // A read-only row (camera RAW) stores no resolution.
    EXPECT_EQ(format.storedResolution != nullptr, format.metadata != 0 && CanWrite(format));
  }
  EXPECT_EQ(ExtensionList(),
            ".bmp .gif .jpg .jpeg .jpe .jfif .png .tif .tiff .heic .heif .hif .avif .webp .jxl .dng .cr2 .cr3 .nef .arw "
            ".raf .orf .rw2 .pef");
}

class FormatTableFiles : public ScratchDirTest {};

TEST_F(FormatTableFiles, EveryReaderAndWriterRefusesAlike) {
  for (const FileFormat& format : FileFormats()) {
    SCOPED_TRACE(format.name);
    const std::string path = Path(std::string("missing") + std::string(format.extensions[0]));
    const LoadedPicture missing = format.read(path);
    EXPECT_EQ(missing.bitmap, nullptr);
    EXPECT_EQ(missing.dpi, 0.0f);
    EXPECT_EQ(missing.gifTransparent, kNoColor);
    // A bitmap without pixels is refused before any file is made.
    if (CanWrite(format)) {
      EXPECT_FALSE(SaveBitmap(format.write, path, Bitmap{}, SaveOptions{}));
    }
    EXPECT_EQ(EntriesInDir(), 0u);
  }
}

// A picture of noise, opaque, so that no format's writer can make its file small.
BitmapPtr NoisePicture(std::int32_t width, std::int32_t height) {
  BitmapPtr picture = CreateBitmap(width, height, kBgr8);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < picture->pixels.size(); ++i) {
    state = state * 1103515245u + 12345u;
    picture->pixels.data()[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return picture;
}

// Each file is read once: the decoder, the metadata reader and the kept copy share one read,
// and a row whose decoder takes the file's bytes decodes them without opening the path again.
TEST_F(FormatTableFiles, AFileIsReadOnceAndDecodedFromTheBytesKept) {
  const BitmapPtr picture = NoisePicture(384, 320);
  ASSERT_TRUE(picture);
  for (const FileFormat& format : FileFormats()) {
    SCOPED_TRACE(format.name);
    if (!CanWrite(format)) continue;  // camera RAW: its reader has its own tests
    const std::string path = Path(std::string("noise") + std::string(format.extensions[0]));
    ASSERT_TRUE(SaveBitmap(format.write, path, *picture, SaveOptions{}));
    const std::vector<std::uint8_t> file = ReadFileBytes(path);
    ASSERT_FALSE(file.empty());
    // Its file starts with its own signature and no other row's.
    for (const FileFormat& other : FileFormats())
      EXPECT_EQ(other.startsLike(std::span(file).first(16)), &other == &format) << other.name;

    const std::uint64_t before = BytesReadSoFar();
    const LoadedPicture loaded = format.read(path);
    const std::uint64_t read = BytesReadSoFar() - before;
    ASSERT_TRUE(loaded.bitmap);
    // Beside the file, the memory bound reads a few small system files.
    EXPECT_LE(read, file.size() + 32768) << "bytes read for a file of " << file.size();
    EXPECT_EQ(loaded.fileBytes.empty(), format.lossless == nullptr);
    if (format.lossless != nullptr) {
      EXPECT_EQ(loaded.fileBytes, file);
    }

    if (!format.wholeFile) continue;
    const std::string elsewhere = Path("not-there");
    const LoadedPicture fromBytes = format.decode(PictureFile{elsewhere, nullptr, file});
    ASSERT_TRUE(fromBytes.bitmap);
    EXPECT_EQ(fromBytes.bitmap->width, 384);
    EXPECT_EQ(fromBytes.bitmap->height, 320);
  }
}

// What a row says it writes as it is comes back in that sample format, with its bytes where
// the format is lossless (a palette format reduces colours; a JPEG is lossy).
TEST_F(FormatTableFiles, EachRowsWrittenSampleFormatsComeBackAsThemselves) {
  for (const FileFormat& format : FileFormats()) {
    SCOPED_TRACE(format.name);
    if (format.palette || !CanWrite(format)) continue;
    for (SampleFormat written : format.writes) {
      BitmapPtr picture = NoisePicture(24, 16);
      if (written.HasAlpha()) {
        BitmapPtr wide = CreateBitmap(24, 16, kBgra8);
        ASSERT_TRUE(wide);
        for (std::int32_t y = 0; y < 16; ++y) ConvertRowTo32(*picture, y, wide->MemoryRow(y));
        wide->MemoryRow(3)[4 * 5 + 3] = 128;  // straight alpha: the colour stays as it is
        picture = std::move(wide);
      }
      if (IsSixteenBit(written)) {
        // Every bit of the samples matters: the low byte is noise of its own.
        BitmapPtr deep = CreateBitmap(24, 16, written);
        ASSERT_TRUE(deep);
        const std::size_t samples = 24 * std::size_t{written.channels};
        for (std::int32_t y = 0; y < 16; ++y)
          for (std::size_t i = 0; i < samples; ++i) {
            const auto word = static_cast<std::uint16_t>(picture->MemoryRow(y)[i] << 8 | ((i * 37 + y * 11) & 0xFF));
            std::memcpy(deep->MemoryRow(y) + 2 * i, &word, 2);
          }
        picture = std::move(deep);
      }
      const std::string path = Path(std::string("written") + std::string(format.extensions[0]));
      ASSERT_TRUE(SaveBitmap(format.write, path, *picture, SaveOptions{}));
      const LoadedPicture back = format.read(path);
      ASSERT_TRUE(back.bitmap);
      EXPECT_EQ(back.bitmap->format, written);
      // Lossy coders keep the format, not the bytes (their own tests bound the difference).
      if (format.opaque || !format.storesExactly) continue;
      for (std::int32_t y = 0; y < 16; ++y)
        ASSERT_EQ(std::memcmp(back.bitmap->RowFromBottom(y), picture->RowFromBottom(y), 24 * written.BytesPerPixel()), 0)
            << "row " << y;
    }
  }
}

// Every writer takes 16-bit rows: those that keep 8 bits get each sample narrowed once, to the
// nearest level (exactly where the format is lossless and keeps every colour, nearly where it
// is lossy), never the high byte alone nor garbage.
TEST_F(FormatTableFiles, EveryWriterNarrowsSixteenBitRowsOnce) {
  BitmapPtr deep = CreateBitmap(32, 16, kBgr16);
  ASSERT_TRUE(deep);
  std::uint32_t state = 777;
  for (std::int32_t y = 0; y < 16; ++y)
    for (std::size_t i = 0; i < 32 * 3; ++i) {
      state = state * 1103515245u + 12345u;
      // Smooth in x so the lossy coders keep it; the low byte is noise.
      const auto word = static_cast<std::uint16_t>((i / 3) * 1000 + (i % 3) * 8000 + y * 700 + (state >> 24));
      std::memcpy(deep->MemoryRow(y) + 2 * i, &word, 2);
    }
  for (const FileFormat& format : FileFormats()) {
    if (!CanWrite(format) || format.palette) continue;
    SCOPED_TRACE(format.name);
    const std::string path = Path(std::string("deep") + std::string(format.extensions[0]));
    ASSERT_TRUE(SaveBitmap(format.write, path, *deep, SaveOptions{}));
    const LoadedPicture back = format.read(path);
    ASSERT_TRUE(back.bitmap);
    bool keepsSixteen = false;
    for (SampleFormat written : format.writes) keepsSixteen = keepsSixteen || IsSixteenBit(written);
    EXPECT_EQ(IsSixteenBit(back.bitmap->format), keepsSixteen);
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        const Bgra want = PixelAt(*deep, x, y, Rows::FromTop), got = PixelAt(*back.bitmap, x, y, Rows::FromTop);
        for (int c = 0; c < 3; ++c) {
          sum += std::abs(want[c] - got[c]);
          largest = std::max(largest, std::abs(want[c] - got[c]));
        }
      }
    if (format.storesExactly)
      EXPECT_EQ(largest, 0);
    else
      EXPECT_LE(sum / (32 * 16 * 3), 4.0);  // garbage or the wrong byte would be tens of levels
  }
}

}  // namespace
