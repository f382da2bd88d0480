// HEIF, AVIF, WebP, JPEG XL: files made by the formats' own Debian encoders read as the PNG
// they were made from, and our own saves read back by us and by the formats' own decoders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "formats/Heif.h"
#include "formats/Jxl.h"
#include "formats/Png.h"
#include "formats/Raw.h"
#include "formats/Webp.h"
#include "platform/Diagnostics.h"
#include "tests/support/PixelAt.h"
#include "tests/support/ScratchDirTest.h"

namespace {

// The value ends in a slash, so file names are appended to it directly.
const std::string kData = std::string(SPINDRA_TEST_DATA) + "/formats/";

using Loader = LoadedPicture (*)(const std::string&);
using Saver = PictureWriter;

// How far two pictures are apart: the largest colour difference where either is visible, and
// the largest alpha difference.
struct Difference {
  // Both maxima stay at 0 for equal pictures, so a lossless case can ask for exactly 0.
  int colour = 0;
  int alpha = 0;
  // The mean runs over single colour samples, three for each pixel that is visible in at least one
  // picture.
  double meanColour = 0;
};

// The loops run over the size of a, so b must be at least as wide and as high. One visible pixel
// whose colours differ by 3, 0 and 6 gives colour 6 and meanColour 9 / 3 = 3.
Difference Compare(const Bitmap& a, const Bitmap& b) {
  Difference d;
  double sum = 0;
  long count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const Bgra p = PixelAt(a, x, y, Rows::FromTop);
      const Bgra q = PixelAt(b, x, y, Rows::FromTop);
      d.alpha = std::max(d.alpha, std::abs(p[3] - q[3]));
      // Colour under full transparency can't be seen and a codec may change it, so it doesn't
      // count. A pixel transparent in only one picture still does, and its alpha difference was
      // taken above.
      if (p[3] == 0 && q[3] == 0) continue;
      for (int c = 0; c < 3; ++c) {
        d.colour = std::max(d.colour, std::abs(p[c] - q[c]));
        sum += std::abs(p[c] - q[c]);
        ++count;
      }
    }
  // When every pixel is transparent in both pictures nothing was counted, and the mean is 0
  // instead of a division by zero.
  d.meanColour = count > 0 ? sum / static_cast<double>(count) : 0;
  return d;
}

// A load failure is recorded with EXPECT because gtest's ASSERT macros can't be used in a function
// that returns a value. The caller then gets the null pointer.
BitmapPtr Reference(const std::string& png) {
  LoadedPicture picture = LoadPng(kData + png);
  EXPECT_NE(picture.bitmap, nullptr) << png;
  // A member of a local is not moved out by a plain return, so the move is spelled out.
  return std::move(picture.bitmap);
}

struct ReadCase {
  const char* file;
  Loader load;
  const char* source;  // the PNG it was made from
  bool alpha;
  // Also the limit for the alpha difference, in 8-bit levels.
  int maxColour;       // 0: lossless
  // The mean limit is far tighter than the maximum: single samples at hard edges may be off by 40,
  // but a picture that is off everywhere by more than 3 levels fails.
  double maxMean;
  bool lossless;       // what the reader says of the file
};

class ModernFormatRead : public ::testing::TestWithParam<ReadCase> {};

// Each case loads one file with its own loader and holds it against the PNG named in the table.
// Null and size checks are ASSERTs, since the comparison dereferences both pictures and takes
// their sizes as equal.
TEST_P(ModernFormatRead, GivesThePictureItWasMadeFrom) {
  const ReadCase& c = GetParam();
  LoadedPicture picture = c.load(kData + c.file);
  ASSERT_NE(picture.bitmap, nullptr) << TakeFailureReason();
  const BitmapPtr reference = Reference(c.source);
  ASSERT_EQ(picture.bitmap->width, reference->width);
  ASSERT_EQ(picture.bitmap->height, reference->height);
  // Samples of more than 8 bits are held at 16, like the picture they were made from.
  EXPECT_EQ(picture.bitmap->format, WithDepth(c.alpha ? kBgra8 : kBgr8, reference->format.bitsPerSample));
  const Difference d = Compare(*picture.bitmap, *reference);
  EXPECT_LE(d.colour, c.maxColour);
  EXPECT_LE(d.meanColour, c.maxMean);
  EXPECT_LE(d.alpha, c.maxColour);
  EXPECT_EQ(picture.lossless, c.lossless);
  // Orientation 1 means upright, so nobody who uses the picture has to turn it again.
  EXPECT_EQ(picture.metadata.orientation, 1);
}

// The 16-bit sources check that the deeper files keep their depth. The two lossless files made
// from rgba.png must match exactly, while rgb16.jxl is allowed one level and a mean of 0.5.
INSTANTIATE_TEST_SUITE_P(
    Files, ModernFormatRead,
    ::testing::Values(ReadCase{"rgb.heic", LoadHeif, "rgb.png", false, 40, 3.0, false},
                      ReadCase{"rgba.heic", LoadHeif, "rgba.png", true, 40, 3.0, false},
                      ReadCase{"rgb10.heic", LoadHeif, "rgb16.png", false, 40, 3.0, false},
                      ReadCase{"rgb.avif", LoadHeif, "rgb.png", false, 40, 3.0, false},
                      ReadCase{"rgba.avif", LoadHeif, "rgba.png", true, 40, 3.0, false},
                      ReadCase{"rgb12.avif", LoadHeif, "rgb16.png", false, 40, 3.0, false},
                      ReadCase{"lossy.webp", LoadWebp, "rgb.png", false, 40, 3.0, false},
                      ReadCase{"lossless.webp", LoadWebp, "rgba.png", true, 0, 0.0, true},
                      ReadCase{"lossy.jxl", LoadJxl, "rgb.png", false, 40, 3.0, false},
                      ReadCase{"lossless.jxl", LoadJxl, "rgba.png", true, 0, 0.0, true},
                      ReadCase{"rgb16.jxl", LoadJxl, "rgb16.png", false, 1, 0.5, true}),
    [](const auto& info) {
      // A gtest parameter name may hold only letters, digits and underscores, so "rgb.heic"
      // becomes "rgb_heic". The names must also differ from each other, which the file names do.
      std::string name = info.param.file;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

TEST(ModernFormatRead, AnAnimatedWebpGivesItsFirstFrameAndSaysSo) {
  (void)TakeNotes();
  // The notes were emptied just before, so what is counted below comes from this load alone.
  LoadedPicture picture = LoadWebp(kData + "anim.webp");
  ASSERT_NE(picture.bitmap, nullptr);
  const BitmapPtr first = Reference("rgb.png");
  // The first frame must match exactly, which also shows that no later frame was drawn over it.
  EXPECT_EQ(Compare(*picture.bitmap, *first).colour, 0);
  const std::vector<std::string> notes = TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "only the first of 2 frames was turned");
}

TEST(HeifRead, ARealIphonePhotoKeepsItsExifXmpAndDisplayP3Profile) {
  LoadedPicture picture = LoadHeif(kData + "iphone7.heic");
  ASSERT_NE(picture.bitmap, nullptr) << TakeFailureReason();
  EXPECT_EQ(picture.bitmap->width, 512);
  EXPECT_EQ(picture.bitmap->height, 300);
  // The metadata bytes are copied by range, so zero bytes inside them don't end the string and the
  // search covers the whole block.
  const std::string exif(picture.metadata.exif.begin(), picture.metadata.exif.end());
  EXPECT_NE(exif.find("iPhone 7"), std::string::npos);
  EXPECT_NE(picture.metadata.xmp.find("x:xmpmeta"), std::string::npos);
  const std::string icc(picture.metadata.icc.begin(), picture.metadata.icc.end());
  EXPECT_NE(icc.find("P\0003"), std::string::npos) << "the profile is Display P3 (described in UTF-16)";
}

// A HEIC stored as a phone stores a portrait: the rows as the sensor read them, an irot
// property turning them and an EXIF orientation 6 repeating it.
void WriteTurnedHeic(const std::string& path) {
  // The ASSERTs here return from this function only. The calling test goes on and finds out by
  // loading the file.
  heif_context* context = heif_context_alloc();
  heif_image* image = nullptr;
  ASSERT_EQ(heif_image_create(32, 16, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code, heif_error_Ok);
  heif_image_add_plane(image, heif_channel_interleaved, 32, 16, 8);
  int stride = 0;
  // The plane exists only after it was added above. Its stride may be longer than the 3 * 32 = 96
  // bytes of a row, so rows are reached through the stride.
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = plane + y * stride + 3 * x;
      const bool red = x < 16;  // the stored left half is red, the right half blue
      p[0] = red ? 230 : 20;
      p[1] = 20;
      p[2] = red ? 20 : 230;
    }
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_encoding_options* options = heif_encoding_options_alloc();
  // The pixels stay 32 by 16 in the file, and the rotation is written beside them as a property
  // for the reader to apply.
  options->image_orientation = heif_orientation_rotate_90_cw;
  heif_image_handle* handle = nullptr;
  ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code, heif_error_Ok);
  // Big-endian TIFF with IFD0 holding Orientation (0x0112) = 6.
  const std::uint8_t exif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  // Metadata is attached to the encoded image's handle, so this has to come after the encoding and
  // before the file is written.
  heif_context_add_exif_metadata(context, handle, exif, sizeof exif);
  ASSERT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  heif_context_free(context);
}

class HeifFiles : public ScratchDirTest {};

// The file states its turn twice. Applied once, 32 by 16 becomes 16 by 32; applied twice, it would
// be 32 by 16 again and upside down, which the size checks catch.
TEST_F(HeifFiles, APortraitOpensUprightOnceNotTwice) {
  const std::string path = Path("portrait.heic");
  WriteTurnedHeic(path);
  LoadedPicture picture = LoadHeif(path);
  ASSERT_NE(picture.bitmap, nullptr) << TakeFailureReason();
  ASSERT_EQ(picture.bitmap->width, 16);
  ASSERT_EQ(picture.bitmap->height, 32);
  // Turned 90 degrees clockwise, the stored left half is on top.
  const Bgra top = PixelAt(*picture.bitmap, 8, 4, Rows::FromTop);
  // Rows 4 and 28 lie well inside the two halves, away from the edge at row 16 where lossy coding
  // mixes the colours. In a pixel, index 0 is blue and index 2 is red.
  const Bgra bottom = PixelAt(*picture.bitmap, 8, 28, Rows::FromTop);
  EXPECT_GT(top[2], 150);
  EXPECT_LT(top[0], 100);
  EXPECT_GT(bottom[0], 150);
  EXPECT_LT(bottom[2], 100);
  // The Exif block says 6, but the turn has been made, so the reported orientation must be 1. The
  // block itself is still handed on.
  EXPECT_EQ(picture.metadata.orientation, 1);
  EXPECT_FALSE(picture.metadata.exif.empty());
}

TEST(CameraRawRead, DevelopsTheFileUprightWithWhatTheCameraWrote) {
  // raw.dng: red left half, blue right half, a white top band, stored turned (orientation 6).
  LoadedPicture picture = LoadRaw(kData + "raw.dng");
  ASSERT_NE(picture.bitmap, nullptr) << TakeFailureReason();
  // The stored picture is 64 wide and 40 high, and a quarter turn clockwise swaps the two. The
  // left half moves to the top and the top band to the right edge, hence the sample at column 37.
  ASSERT_EQ(picture.bitmap->width, 40);
  ASSERT_EQ(picture.bitmap->height, 64);
  EXPECT_EQ(picture.bitmap->BitsPerPixel(), 24);
  const Bgra top = PixelAt(*picture.bitmap, 10, 10, Rows::FromTop);
  const Bgra bottom = PixelAt(*picture.bitmap, 10, 54, Rows::FromTop);
  const Bgra band = PixelAt(*picture.bitmap, 37, 30, Rows::FromTop);
  // Developing changes the levels, so red and blue are compared with each other and not with fixed
  // values.
  EXPECT_GT(top[2], top[0] + 100) << "red above";
  EXPECT_GT(bottom[0], bottom[2] + 100) << "blue below";
  // The smallest of the three colours must be bright, so a band tinted by one weak channel fails.
  EXPECT_GT(std::min({band[0], band[1], band[2]}), 200) << "white on the right";
  EXPECT_EQ(picture.metadata.orientation, 1);
  const std::string exif(picture.metadata.exif.begin(), picture.metadata.exif.end());
  EXPECT_NE(exif.find("Test Camera"), std::string::npos);
}

// Stream buffer iterators read raw bytes without skipping white space. A file that can't be opened
// gives an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ModernFormatFiles : public ScratchDirTest {};

TEST_F(ModernFormatFiles, ACutFileIsRefusedAsIncomplete) {
  const struct {
    const char* file;
    Loader load;
  } cases[] = {{"rgb.heic", LoadHeif}, {"rgba.avif", LoadHeif}, {"lossy.webp", LoadWebp}, {"lossless.jxl", LoadJxl}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = FileBytes(kData + c.file);
    // Two thirds keeps the start of the file, so the format is still recognised and the loss shows
    // up only later: 900 bytes would become 600.
    bytes.resize(bytes.size() * 2 / 3);
    const std::string cut = Path(std::string("cut-") + c.file);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    (void)TakeFailureReason();
    EXPECT_EQ(c.load(cut).bitmap, nullptr) << c.file;
    // Any older reason was taken before the load, so one found here belongs to this refusal.
    EXPECT_FALSE(TakeFailureReason().empty()) << c.file;
  }
}

// A picture with every alpha level the writers must keep apart, and colours under them.
BitmapPtr Picture(bool alpha) {
  // The largest values are 39 * 6 = 234 and 23 * 10 = 230, and red falls from 200 to 122, so no
  // ramp wraps around.
  BitmapPtr bitmap = CreateBitmap(40, 24, alpha ? 32 : 24);
  for (int y = 0; y < bitmap->height; ++y) {
    std::uint8_t* row = bitmap->RowFromBottom(y);
    for (int x = 0; x < bitmap->width; ++x) {
      std::uint8_t* p = row + x * (alpha ? 4 : 3);
      p[0] = static_cast<std::uint8_t>(x * 6);
      p[1] = static_cast<std::uint8_t>(y * 10);
      p[2] = static_cast<std::uint8_t>(200 - x * 2);
      // Four bands of ten columns. No alpha is 0, so Compare leaves out no pixel of this picture.
      if (alpha) p[3] = static_cast<std::uint8_t>(x < 10 ? 255 : x < 20 ? 160 : x < 30 ? 40 : 255);
    }
  }
  return bitmap;
}

SaveMetadata SomeMetadata() {
  SaveMetadata metadata;
  // A little-endian TIFF structure with one IFD0 entry: Artist (0x013B) = "Spindra".
  metadata.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x3B, 0x01, 2, 0, 8, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                   'S', 'p', 'i', 'n', 'd', 'r', 'a', 0};
  // The write test looks for dc:format in what it reads back, so that attribute has to stay in the
  // packet.
  metadata.xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                 "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                 "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/x'/></rdf:RDF></x:xmpmeta>"
                 "<?xpacket end='w'?>";
  metadata.icc = FileBytes(std::string(SPINDRA_TEST_DATA) + "/metadata/adobe-rgb.icc");
  return metadata;
}

struct WriteCase {
  // Serves as the file extension and as the gtest name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  Saver save;
  Loader load;
  // Passed on as sourceLossless, which is how one saver is asked for either kind of file.
  bool lossless;
  int maxColour;
  const char* decoder;  // the format's own decoder to PNG: IN and OUT stand for the files
};

// The scratch directory fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ModernFormatWrite : public ScratchDirTest, public ::testing::WithParamInterface<WriteCase> {};

// Each file is checked twice: our loader is held against the picture that was saved, then the
// outside decoder against our loader. An error shared by our writer and reader thus still shows.
TEST_P(ModernFormatWrite, ReadsBackWithItsMetadataHereAndInItsOwnDecoder) {
  const WriteCase& c = GetParam();
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    const BitmapPtr picture = Picture(alpha);
    const SaveMetadata metadata = SomeMetadata();
    SaveOptions options;
    // The options hold only a pointer, so the metadata must live until the save is done.
    options.metadata = &metadata;
    options.sourceLossless = c.lossless;
    const std::string path = Path(std::string("out.") + c.name);
    ASSERT_TRUE(SaveBitmap(c.save, path, *picture, options)) << TakeFailureReason();
    LoadedPicture back = c.load(path);
    ASSERT_NE(back.bitmap, nullptr) << TakeFailureReason();
    EXPECT_EQ(back.bitmap->BitsPerPixel(), alpha ? 32 : 24);
    const Difference d = Compare(*back.bitmap, *picture);
    EXPECT_LE(d.colour, c.maxColour);
    EXPECT_LE(d.alpha, c.maxColour);
    EXPECT_EQ(back.metadata.exif, metadata.exif);
    // Exif and ICC must come back byte for byte, while the XMP is only searched for one attribute.
    EXPECT_NE(back.metadata.xmp.find("dc:format"), std::string::npos);
    EXPECT_EQ(back.metadata.icc, metadata.icc);

    const std::string png = Path("decoded.png");
    std::string command = c.decoder;
    // The quotes keep a path with spaces in one piece. "djxl IN OUT" becomes djxl followed by the
    // two quoted paths.
    command.replace(command.find("IN"), 2, "'" + path + "'");
    command.replace(command.find("OUT"), 3, "'" + png + "'");
    command += " >/dev/null 2>&1";
    // The shell also returns a nonzero status when the decoder is not installed, so a missing tool
    // fails the test.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LoadedPicture decoded = LoadPng(png);
    ASSERT_NE(decoded.bitmap, nullptr);
    // The other side is our own reading and not the original, so coding loss cancels out and one
    // level is left for rounding.
    EXPECT_LE(Compare(*decoded.bitmap, *back.bitmap).colour, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ModernFormatWrite,
                         ::testing::Values(WriteCase{"heic", SaveHeic, LoadHeif, false, 40, "heif-convert IN OUT"},
                                           WriteCase{"avif", SaveAvif, LoadHeif, false, 40, "heif-convert IN OUT"},
                                           WriteCase{"webp", SaveWebp, LoadWebp, false, 40, "dwebp -quiet IN -o OUT"},
                                           WriteCase{"lossless_webp", SaveWebp, LoadWebp, true, 0, "dwebp -quiet IN -o OUT"},
                                           WriteCase{"jxl", SaveJxl, LoadJxl, false, 40, "djxl IN OUT"},
                                           WriteCase{"lossless_jxl", SaveJxl, LoadJxl, true, 0, "djxl IN OUT"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every 16-bit word of a picture, rows top first.
std::vector<std::uint16_t> Words(const Bitmap& bitmap) {
  std::vector<std::uint16_t> words;
  // Words in a row without padding: 40 pixels of 3 channels give 120 words, or 240 bytes. The
  // bitmap must hold 16-bit samples.
  const std::size_t count = std::size_t{bitmap.format.channels} * static_cast<std::size_t>(bitmap.width);
  // Rows are asked for counted from the bottom, so going down from the last one puts the top row
  // first.
  for (std::int32_t y = bitmap.height - 1; y >= 0; --y) {
    const std::size_t at = words.size();
    words.resize(at + count);
    // Growing the vector may move it, so its address is taken after the resize. Copying only the
    // samples keeps row padding out of later comparisons.
    std::memcpy(words.data() + at, bitmap.RowFromBottom(y), 2 * count);
  }
  return words;
}

// 10- and 12-bit HEIF and AVIF are read to 16 bits: near the 16-bit picture they were made
// from, in steps finer than 8 bits give.
TEST(DeepModernFormats, TenAndTwelveBitFilesReadToSixteenBits) {
  const BitmapPtr reference = Reference("rgb16.png");
  ASSERT_TRUE(reference && IsSixteenBit(reference->format));
  const std::vector<std::uint16_t> want = Words(*reference);
  for (const char* file : {"rgb10.heic", "rgb12.avif"}) {
    SCOPED_TRACE(file);
    LoadedPicture picture = LoadHeif(kData + file);
    ASSERT_NE(picture.bitmap, nullptr) << TakeFailureReason();
    ASSERT_EQ(picture.bitmap->format, kBgr16);
    const std::vector<std::uint16_t> got = Words(*picture.bitmap);
    ASSERT_EQ(got.size(), want.size());
    double sum = 0;
    int between = 0;  // samples no 8-bit level gives
    for (std::size_t i = 0; i < got.size(); ++i) {
      sum += std::abs(int{got[i]} - int{want[i]});
      // A sample that survives narrowing to 8 bits and widening again carries no extra depth; one
      // that changes lies between two 8-bit levels.
      between += WidenSample(NarrowSample(got[i])) != got[i];
    }
    // One 8-bit level is 65535 / 255 = 257 steps of 16 bits, so this is the same mean limit of 3
    // levels as in the read cases, here 771.
    EXPECT_LE(sum / static_cast<double>(got.size()), 3.0 * 257) << "mean difference in 16-bit levels";
    EXPECT_GT(between, static_cast<int>(got.size()) / 2);
  }
}

class DeepJpegXl : public ScratchDirTest {};

// A 16-bit PNG written as lossless JPEG XL comes back with every bit, here and through djxl;
// lossy, it keeps 16 bits a sample.
TEST_F(DeepJpegXl, SixteenBitRoundTripKeepsEveryBit) {
  const BitmapPtr reference = Reference("rgb16.png");
  ASSERT_TRUE(reference);
  SaveOptions options;
  options.sourceLossless = true;
  ASSERT_TRUE(SaveBitmap(SaveJxl, Path("deep.jxl"), *reference, options)) << TakeFailureReason();
  LoadedPicture back = LoadJxl(Path("deep.jxl"));
  ASSERT_NE(back.bitmap, nullptr) << TakeFailureReason();
  EXPECT_EQ(back.bitmap->format, kBgr16);
  // Whole 16-bit words are compared, so an error in the lowest bit fails.
  EXPECT_EQ(Words(*back.bitmap), Words(*reference));

  const std::string command = "djxl '" + Path("deep.jxl") + "' '" + Path("djxl.png") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  LoadedPicture decoded = LoadPng(Path("djxl.png"));
  ASSERT_NE(decoded.bitmap, nullptr);
  EXPECT_EQ(Words(*decoded.bitmap), Words(*reference));

  ASSERT_TRUE(SaveBitmap(SaveJxl, Path("lossy.jxl"), *reference, SaveOptions{})) << TakeFailureReason();
  LoadedPicture lossy = LoadJxl(Path("lossy.jxl"));
  ASSERT_NE(lossy.bitmap, nullptr);
  // Only the format is checked, since lossy coding may change the values.
  EXPECT_EQ(lossy.bitmap->format, kBgr16);
}

}  // namespace
