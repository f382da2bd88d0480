// The format table against what depends on it: the extensions the paths use and the Save As
// filter pairs in each language's string table, and every reader and writer refusing alike.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "formats/FormatTable.h"
#include "resources/Resources.h"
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
    if (CanWrite(format)) EXPECT_FALSE(format.write(path, Bitmap{}, SaveOptions{}));
    EXPECT_EQ(EntriesInDir(), 0u);
  }
}

}  // namespace
