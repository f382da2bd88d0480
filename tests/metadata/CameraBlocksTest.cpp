// What a camera's file carries beside the main blocks: maker notes, the EXIF thumbnail and
// resolution, Photoshop resources, extended XMP, MPF, odd ICC numbering; and the coding of a
// JPEG re-encoded from a JPEG.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>

#include "formats/Jpeg.h"
#include "formats/detail/ExifLayout.h"
#include "formats/detail/JpegQuality.h"
#include "platform/Diagnostics.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/ScriptedPrompts.h"
#include "tests/cli/CliRunner.h"
#include "tests/metadata/MetadataReadBack.h"
#include "tests/support/ScratchDirTest.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The values exiv2 reads from the maker note's own groups, with the group's name.
std::map<std::string, std::string> MakerNoteValues(const ReadBack& read) {
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : read.exif) {
    const std::string group = key.substr(5, key.find('.', 5) - 5);
    // The maker note's own position is no value of it.
    if (Exiv2::ExifTags::isMakerGroup(group) && group != "MakerNote") values[key] = value;
  }
  return values;
}

Bytes ExifOfJpeg(const std::string& path) {
  const Bytes bytes = FileBytes(path);
  return ReadJpegMetadata(bytes).exif;
}

class CameraBlocksTest : public ScratchDirTest {
 protected:
  // Opens `source`, turns it by `degrees` and saves it as `name`; the notes of the save.
  std::vector<std::string> TurnAndSave(const std::string& source, double degrees, const std::string& name) {
    (void)TakeNotes();
    (void)TakeDetails();
    state = std::make_unique<AppState>();  // a fresh session for each picture
    EXPECT_TRUE(OpenImageFile(*state, prompts, source));
    (void)state->edit.Apply(state->edit.Params().WithAngle(degrees * std::numbers::pi / 180.0));
    UpdateRotatedImage(*state);
    EXPECT_TRUE(SaveImageFile(*state, prompts, Path(name)));
    return TakeNotes();
  }

  static bool Has(const std::vector<std::string>& notes, const std::string& text) {
    return std::find(notes.begin(), notes.end(), text) != notes.end();
  }

  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  ScriptedPrompts prompts{true};
};

// Re-encoded, turned losslessly or written as PNG, the maker note is the camera's own bytes
// and every value in it reads as before; a TIFF keeps only one that counts from itself.
TEST_F(CameraBlocksTest, MakerNotesKeepEveryValue) {
  struct Case {
    const char* source;
    double degrees;
    const char* name;
    bool kept;
  };
  const Case cases[] = {{"canon-makernote.jpg", 1.5, "a.jpg", true}, {"canon-makernote.jpg", 180, "b.jpg", true},
                        {"canon-makernote.jpg", 1.5, "c.png", true}, {"nikon-type3.jpg", 1.5, "d.png", true},
                        {"nikon-type3.jpg", 1.5, "e.tif", true},     {"canon-makernote.jpg", 1.5, "f.tif", false}};
  for (const Case& c : cases) {
    const std::string source = MetadataData(c.source);
    const std::vector<std::string> notes = TurnAndSave(source, c.degrees, c.name);
    const std::map<std::string, std::string> before = MakerNoteValues(ReadBackMetadata(source));
    const std::map<std::string, std::string> after = MakerNoteValues(ReadBackMetadata(Path(c.name)));
    ASSERT_GT(before.size(), 10u) << c.source;
    if (c.kept) {
      EXPECT_EQ(after, before) << c.name;
      EXPECT_FALSE(Has(notes, "maker note left out: its offsets would not stay valid")) << c.name;
    } else {
      EXPECT_TRUE(after.empty()) << c.name;
      EXPECT_TRUE(Has(notes, "maker note left out: its offsets would not stay valid")) << c.name;
    }
  }
  EXPECT_EQ(MakerNoteOf(ExifOfJpeg(Path("a.jpg"))), MakerNoteOf(ExifOfJpeg(MetadataData("canon-makernote.jpg"))));
}

// Only a maker note whose every directory lies inside it may be moved: a Nikon type 3 note
// declared shorter than its scan directory reaches is not.
TEST(MakerNote, IsSelfContainedOnlyWhenWhole) {
  const Bytes whole = MakerNoteOf(ExifOfJpeg(MetadataData("nikon-type3.jpg")));
  ASSERT_GT(whole.size(), 100u);
  EXPECT_TRUE(IsSelfContainedMakerNote(whole));
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  EXPECT_FALSE(IsSelfContainedMakerNote(cut));
  EXPECT_FALSE(IsSelfContainedMakerNote(MakerNoteOf(ExifOfJpeg(MetadataData("canon-makernote.jpg")))));
}

// The thumbnail shows the saved picture: its shape, not the source's, in JPEG and PNG.
TEST_F(CameraBlocksTest, TheThumbnailIsMadeFromTheSavedPicture) {
  for (const char* name : {"t.jpg", "t.png"}) {
    const std::vector<std::string> notes = TurnAndSave(MetadataData("phone.jpg"), 90, name);
    EXPECT_TRUE(notes.empty()) << name << ": " << (notes.empty() ? "" : notes[0]);
    std::unique_ptr<Exiv2::Image> image = Exiv2::ImageFactory::open(Path(name));
    image->readMetadata();
    const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(image->exifData()).copy();
    ASSERT_GT(thumbnail.size_, 0) << name;
    WriteFile(Path("thumb.jpg"), Bytes(thumbnail.pData_, thumbnail.pData_ + thumbnail.size_));
    const LoadedPicture small = LoadJpeg(Path("thumb.jpg"));
    ASSERT_TRUE(small.bitmap) << name;
    // The phone picture opens 32 x 48 and a quarter turn lays it 48 x 32.
    EXPECT_EQ(small.bitmap->width, state->rendering.Width()) << name;
    EXPECT_EQ(small.bitmap->height, state->rendering.Height()) << name;
  }
}

// Phones and cameras that state their resolution in EXIF alone keep it.
TEST_F(CameraBlocksTest, ResolutionComesFromExifWhenTheFileStatesNone) {
  ASSERT_TRUE(OpenImageFile(*state, prompts, MetadataData("phone.jpg")));
  EXPECT_FLOAT_EQ(state->document.dpi, 72.0f);
  ASSERT_TRUE(OpenImageFile(*state, prompts, MetadataData("canon-makernote.jpg")));
  EXPECT_FLOAT_EQ(state->document.dpi, 180.0f);
}

// A JPEG source is re-encoded at its own quality and chroma sampling unless a quality is asked.
TEST_F(CameraBlocksTest, ReEncodingKeepsTheSourcesQualityAndSampling) {
  const BitmapPtr picture = PatternBitmap(64, 48);
  struct Case {
    int quality;
    JpegSampling sampling;
  };
  for (const Case c : {Case{83, {2, 1}}, Case{57, {1, 1}}, Case{95, {1, 2}}, Case{30, {2, 2}}}) {
    SaveOptions options;
    options.jpegQuality = c.quality;
    options.jpegSampling = c.sampling;
    ASSERT_TRUE(SaveBitmap(SaveJpeg, Path("in.jpg"), *picture, options));
    const Bytes in = FileBytes(Path("in.jpg"));
    const JpegCoding read = ReadJpegCoding(in.data(), in.size());
    EXPECT_EQ(read.quality, c.quality);
    TurnAndSave(Path("in.jpg"), 1.5, "out.jpg");
    const Bytes out = FileBytes(Path("out.jpg"));
    const JpegCoding written = ReadJpegCoding(out.data(), out.size());
    EXPECT_EQ(written.quality, c.quality);
    EXPECT_EQ(written.sampling.horizontal, c.sampling.horizontal) << c.quality;
    EXPECT_EQ(written.sampling.vertical, c.sampling.vertical) << c.quality;
  }
  state->saveChoices.jpegQuality = 40;
  ASSERT_TRUE(SaveImageFile(*state, prompts, Path("asked.jpg")));
  const Bytes asked = FileBytes(Path("asked.jpg"));
  EXPECT_EQ(ReadJpegCoding(asked.data(), asked.size()).quality, 40);
}

// The estimate is the one ImageMagick reports, on the camera files here.
TEST(JpegQuality, AgreesWithImageMagick) {
  if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  for (const char* name : {"phone.jpg", "canon-makernote.jpg", "nikon-type3.jpg"}) {
    const std::string path = MetadataData(name);
    const std::string command = "identify -format %Q '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int theirs = 0;
    ASSERT_EQ(std::fscanf(pipe, "%d", &theirs), 1);
    pclose(pipe);
    const Bytes bytes = FileBytes(path);
    EXPECT_NEAR(ReadJpegCoding(bytes.data(), bytes.size()).quality, theirs, 1) << name;
  }
}

// A quarter turn of a picture whose sides are not whole blocks is re-encoded, and says so.
TEST_F(CameraBlocksTest, AQuarterTurnThatCannotBeLosslessSaysWhy) {
  TurnAndSave(MetadataData("canon-makernote.jpg"), 90, "q.jpg");
  const std::vector<std::string> details = TakeDetails();
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0], "re-encoded: the sides are not a multiple of the JPEG block");
  const CliResult result =
      RunCli({"rotate", "--verbose", "--degrees", "90", MetadataData("canon-makernote.jpg"), Path("v.jpg")}, dir_);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("re-encoded: the sides are not a multiple of the JPEG block"), std::string::npos)
      << result.err;
}

// The segment of `marker` whose payload starts with `prefix`, as a whole; `at` its offset.
std::size_t FindSegment(const Bytes& jpeg, std::uint8_t marker, std::string_view prefix) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    if (jpeg[at + 1] == marker && length >= 2 + prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4)))
      return at;
    at += 2 + length;
  }
  return std::string::npos;
}

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  Bytes out{0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
            static_cast<std::uint8_t>((payload.size() + 2) & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The phone picture with `segment` put right after its SOI.
std::string PhoneWith(const std::string& path, const Bytes& segment) {
  Bytes jpeg = FileBytes(MetadataData("phone.jpg"));
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  WriteFile(path, jpeg);
  return path;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Photoshop's resources travel whole, beside the IPTC records they hold.
TEST_F(CameraBlocksTest, PhotoshopResourcesAreCarriedWhole) {
  Bytes jpeg = FileBytes(MetadataData("phone.jpg"));
  const std::size_t at = FindSegment(jpeg, 0xED, std::string_view("Photoshop 3.0\0", 14));
  ASSERT_NE(at, std::string::npos);
  const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
  // A resolution-info resource (0x03ED) added after the IPTC one.
  const Bytes resolution{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16, 0, 0x48, 0, 0, 0, 1, 0, 1,
                         0, 0x48, 0, 0, 0, 1, 0, 1};
  Bytes payload(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
  payload.insert(payload.end(), resolution.begin(), resolution.end());
  const Bytes segment = Segment(0xED, payload);
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
  WriteFile(Path("ps.jpg"), jpeg);
  const ReadBack source = ReadBackMetadata(Path("ps.jpg"));
  for (double degrees : {1.5, 90.0}) {
    TurnAndSave(Path("ps.jpg"), degrees, "out.jpg");
    EXPECT_TRUE(Contains(FileBytes(Path("out.jpg")), resolution)) << degrees;
    EXPECT_EQ(ReadBackMetadata(Path("out.jpg")).iptc, source.iptc) << degrees;
  }
}

// Extended XMP goes with a JPEG; elsewhere it is dropped with its pointer, and said so.
TEST_F(CameraBlocksTest, ExtendedXmpIsCarriedOrDroppedWithItsPointer) {
  const std::string source = MetadataData("extended-xmp.jpg");
  const Bytes original = FileBytes(source);
  std::size_t at = FindSegment(original, 0xE1, std::string_view("http://ns.adobe.com/xmp/extension/\0", 35));
  ASSERT_NE(at, std::string::npos);
  const Bytes chunk(original.begin() + static_cast<std::ptrdiff_t>(at),
                    original.begin() + static_cast<std::ptrdiff_t>(at + 2 + ((original[at + 2] << 8) | original[at + 3])));
  TurnAndSave(source, 1.5, "x.jpg");
  EXPECT_TRUE(Contains(FileBytes(Path("x.jpg")), chunk));
  EXPECT_EQ(ReadBackMetadata(Path("x.jpg")).xmp.count("Xmp.xmpNote.HasExtendedXMP"), 1u);
  const std::vector<std::string> notes = TurnAndSave(source, 1.5, "x.png");
  EXPECT_TRUE(Has(notes, "extended XMP dropped (only a JPEG can hold it)"));
  const ReadBack png = ReadBackMetadata(Path("x.png"));
  EXPECT_EQ(png.xmp.count("Xmp.xmpNote.HasExtendedXMP"), 0u);
}

// An MPF index of further images, and a whole profile numbered 0, are not passed over silently.
TEST_F(CameraBlocksTest, MpfImagesAndAProfileNumberedZeroAreNamed) {
  const Bytes mpf{'M', 'P', 'F', 0, 'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(Has(TurnAndSave(PhoneWith(Path("mpf.jpg"), Segment(0xE2, mpf)), 1.5, "m.jpg"),
                  "MPF secondary images dropped (they cannot follow a turn)"));

  Bytes jpeg = FileBytes(MetadataData("phone.jpg"));
  const std::size_t at = FindSegment(jpeg, 0xE2, std::string_view("ICC_PROFILE\0", 12));
  ASSERT_NE(at, std::string::npos);
  jpeg[at + 4 + 12] = 0;  // sequence number 0 of count 1
  WriteFile(Path("zero.jpg"), jpeg);
  (void)TakeNotes();
  ASSERT_TRUE(OpenImageFile(*state, prompts, Path("zero.jpg")));
  const std::vector<std::string> notes = TakeNotes();
  EXPECT_TRUE(Has(notes, "ICC profile kept although its chunk is numbered 0"));
  EXPECT_EQ(state->document.metadata.icc, FileBytes(MetadataData("adobe-rgb.icc")));
}

}  // namespace
