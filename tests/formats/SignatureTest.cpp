/*
 * Checks that a file's type is told from its first bytes, with sample files read by Head and
 * passed to FileTypeOfContent. It also covers content that is no picture, the hex text of the
 * first bytes, and which content types are accepted under another type's name.
 */
#include "formats/Signature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Head(const std::string& file) {
  std::ifstream in(std::string(SPINDRA_TEST_DATA) + "/" + file, std::ios::binary);
  std::vector<std::uint8_t> bytes(kSignatureBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the signature length is cut to what was read, so no padding zeros reach
  // the check.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The DNG file is expected as TIFF, since its first bytes are those of a TIFF.
TEST(FileSignature, NamesEachFormatByItsFirstBytes) {
  const struct {
    const char* file;
    ImageFileType type;
  } cases[] = {
      {"bmp/rgb24.bmp", kFileTypeBmp},       {"flows/opaque.gif", kFileTypeGif},
      {"flows/photo.jpg", kFileTypeJpeg},    {"flows/picture.png", kFileTypePng},
      {"flows/picture.tiff", kFileTypeTiff}, {"formats/rgb.heic", kFileTypeHeif},
      {"formats/rgb10.heic", kFileTypeHeif}, {"formats/rgb.avif", kFileTypeAvif},
      {"formats/lossy.webp", kFileTypeWebp}, {"formats/anim.webp", kFileTypeWebp},
      {"formats/lossy.jxl", kFileTypeJxl},   {"formats/lossless.jxl", kFileTypeJxl},
      {"formats/raw.dng", kFileTypeTiff},
  };
  for (const auto& c : cases) {
    const std::optional<ImageFileType> type = FileTypeOfContent(Head(c.file));
    ASSERT_TRUE(type.has_value()) << c.file;
    EXPECT_EQ(*type, c.type) << c.file;
  }
}

TEST(FileSignature, KnowsNoTextAndSaysItsFirstBytes) {
  const std::string html = "<!DOCTYPE html><html>";
  const std::vector<std::uint8_t> head(html.begin(), html.end());
  EXPECT_FALSE(FileTypeOfContent(head).has_value());
  EXPECT_FALSE(FileTypeOfContent({}).has_value());
  // At most eight bytes are shown; shorter input shows what it has.
  EXPECT_EQ(HexOfFirstBytes(head), "3c 21 44 4f 43 54 59 50");
  EXPECT_EQ(HexOfFirstBytes(std::vector<std::uint8_t>{0xff, 0}), "ff 00");
}

// Content comes first, the named type second, and the order matters: TIFF content may be named
// raw, but not the reverse.
TEST(FileSignature, TiffBuiltRawAndTheHeifFamilyAgreeWithTheirNames) {
  EXPECT_TRUE(ContentAgreesWith(kFileTypeTiff, kFileTypeRaw));
  EXPECT_TRUE(ContentAgreesWith(kFileTypeAvif, kFileTypeHeif));
  EXPECT_TRUE(ContentAgreesWith(kFileTypeHeif, kFileTypeAvif));
  EXPECT_FALSE(ContentAgreesWith(kFileTypeRaw, kFileTypeTiff));
  EXPECT_FALSE(ContentAgreesWith(kFileTypePng, kFileTypeJpeg));
}

}  // namespace
