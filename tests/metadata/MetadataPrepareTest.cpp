// The corrections made for the saved file, block by block, and what each target holds.

#include <gtest/gtest.h>

#include "tests/metadata/MetadataReadBack.h"
#include "formats/FormatTable.h"
#include "formats/Metadata.h"

namespace {

PictureMetadata PhoneMetadata() {
  const std::vector<std::uint8_t> bytes = FileBytes(MetadataData("phone.jpg"));
  return ReadJpegMetadata(bytes);
}

// Decodes the prepared blob with exiv2 rather than the project's own reader, so the checks do not
// depend on that code. If a key occurs twice, the last value wins.
std::map<std::string, std::string> ExifOf(const std::vector<std::uint8_t>& blob) {
  Exiv2::ExifData exif;
  Exiv2::ExifParser::decode(exif, blob.data(), static_cast<std::uint32_t>(blob.size()));
  std::map<std::string, std::string> tags;
  for (const auto& d : exif) tags[d.key()] = d.toString();
  return tags;
}

struct ResolutionCase {
  ImageFileType target;
  float dpi;
  // Written as exiv2 prints a rational, numerator/denominator.
  const char* stored;  // EXIF X/YResolution as the writer stores the dpi; null: none
};

class StoredResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(StoredResolution, IsTheOneTheWriterStores) {
  const ResolutionCase c = GetParam();
  // The size 40 x 30 is that of the saved picture, and the pixel dimensions checked below must
  // follow it in every case.
  const SaveMetadata blocks = PrepareSaveMetadata(PhoneMetadata(), c.target, 40, 30, c.dpi, {});
  const auto exif = ExifOf(blocks.exif);
  // A dpi of 0 means no resolution is known. Unit 1 is "none" and unit 2 is inches.
  if (c.stored == nullptr) {
    // Changed in place, the values stay but no longer claim a unit.
    EXPECT_EQ(exif.at("Exif.Image.ResolutionUnit"), "1");
  } else {
    EXPECT_EQ(exif.at("Exif.Image.XResolution"), c.stored);
    EXPECT_EQ(exif.at("Exif.Image.YResolution"), c.stored);
    EXPECT_EQ(exif.at("Exif.Image.ResolutionUnit"), "2");
  }
  EXPECT_EQ(exif.at("Exif.Photo.PixelXDimension"), "40");
  EXPECT_EQ(exif.at("Exif.Photo.PixelYDimension"), "30");
}

INSTANTIATE_TEST_SUITE_P(Targets, StoredResolution,
                         ::testing::Values(ResolutionCase{kFileTypeJpeg, 299.6f, "300/1"},  // JFIF rounds
                                           ResolutionCase{kFileTypePng, 72.0f, "360045/5000"},  // 2835 per metre
                                           ResolutionCase{kFileTypeJpeg, 0.0f, nullptr}));

TEST(PrepareSaveMetadata, EachTargetGetsWhatItHolds) {
  const PictureMetadata source = PhoneMetadata();
  // The source must hold all four blocks, or the emptiness checks below would pass without
  // anything having been dropped.
  ASSERT_FALSE(source.exif.empty() || source.xmp.empty() || source.iptc.empty() || source.icc.empty());
  EXPECT_EQ(source.orientation, 6);
  EXPECT_TRUE(PrepareSaveMetadata(source, kFileTypeBmp, 4, 4, 0, {}).Empty());
  EXPECT_TRUE(PrepareSaveMetadata(source, kFileTypeGif, 4, 4, 0, {}).Empty());
  const SaveMetadata png = PrepareSaveMetadata(source, kFileTypePng, 4, 4, 0, {});
  EXPECT_TRUE(png.iptc.empty()) << "PNG has no standard IPTC chunk";
  EXPECT_FALSE(png.exif.empty() || png.xmp.empty() || png.icc.empty());
  // The first flag keeps EXIF, XMP and IPTC, the second the ICC profile. Here only the profile is
  // wanted and must come through unchanged; the last check swaps the flags. The default {} keeps
  // both, as the PNG case shows.
  const SaveMetadata bare = PrepareSaveMetadata(source, kFileTypeTiff, 4, 4, 0, {false, true});
  EXPECT_TRUE(bare.exif.empty() && bare.xmp.empty() && bare.iptc.empty());
  EXPECT_EQ(bare.icc, source.icc);
  EXPECT_TRUE(PrepareSaveMetadata(source, kFileTypeJpeg, 4, 4, 0, {true, false}).icc.empty());
}

}  // namespace
