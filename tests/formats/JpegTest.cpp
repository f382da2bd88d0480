/*
 * Checks the JPEG writer and reader against each other and against plain libjpeg. Bitmaps with
 * known colours are saved through SaveJpeg, then read back through LoadJpeg and, where channel
 * order or header fields matter, through a separate libjpeg decoder, so that a mistake shared by
 * the writer and the reader still shows. Files that SaveJpeg is not used to make, such as
 * greyscale, four-component or odd-density ones, are built with libjpeg and given to the reader
 * alone. The remaining cases cut a saved file short or save a picture too wide for the library.
 * The tests put their files in the scratch folder of the fixture they derive from.
 */
#include "platform/BmpLayout.h"
#include "formats/Jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "JpegPngTiffFixtures.h"
#include "tests/support/Pictures.h"
#include "tests/support/PixelAt.h"

namespace {

using namespace formats_test;

// Fixtures are written with libjpeg directly; its default error exit is fine for them.
struct JpegFixture {
  int width = 8, height = 8;
  // Has to agree with inputSpace: 3 for JCS_RGB, 1 for JCS_GRAYSCALE, 4 for JCS_CMYK.
  int components = 3;
  J_COLOR_SPACE inputSpace = JCS_RGB;
  J_COLOR_SPACE fileSpace = JCS_UNKNOWN;  // JCS_UNKNOWN: the library's default for the input
  bool jfif = true;
  // In JFIF, unit 0 means the two densities are only a pixel aspect ratio, 1 means dots per inch
  // and 2 dots per centimetre.
  int densityUnit = 0, xDensity = 1, yDensity = 1;
  std::vector<std::uint8_t> samples;  // top row first, `components` bytes a pixel; empty: mid grey
};

// Returns void because ASSERT_NE needs that. A failed assertion here leaves only this helper, not
// the test that called it.
void WriteJpeg(const std::string& path, const JpegFixture& f) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler is set before the create call, which already reports its own failures
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(f.width);
  info.image_height = static_cast<JDIMENSION>(f.height);
  info.input_components = f.components;
  info.in_color_space = f.inputSpace;
  // The defaults depend on in_color_space, so that is set first. This call also resets the file
  // colour space, the JFIF flag, the densities and the quality, so every override has to follow
  // it.
  jpeg_set_defaults(&info);
  if (f.fileSpace != JCS_UNKNOWN) jpeg_set_colorspace(&info, f.fileSpace);
  // Comes after jpeg_set_colorspace, which sets this flag again to suit the colour space it is
  // given.
  info.write_JFIF_header = f.jfif ? TRUE : FALSE;
  info.density_unit = static_cast<UINT8>(f.densityUnit);
  info.X_density = static_cast<UINT16>(f.xDensity);
  info.Y_density = static_cast<UINT16>(f.yDensity);
  // Quality 100 brings every quantiser down to 1, so the samples come back within a few levels of
  // what was written.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  // A copy, because f is const while libjpeg takes rows through a non-const pointer.
  std::vector<std::uint8_t> samples = f.samples;
  if (samples.empty()) samples.assign(static_cast<std::size_t>(f.width * f.height * f.components), 128);
  for (int y = 0; y < f.height; ++y) {
    // Rows are packed without padding: with 8 pixels of 3 components, row 2 starts at byte 48.
    JSAMPROW row = samples.data() + static_cast<std::size_t>(y * f.width * f.components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes the buffered tail and the end marker, so it has to run before the stream is closed.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

// What an independent decoder sees in a file we wrote: the header fields and R, G, B rows.
struct DecodedJpeg {
  // These starting values are what a file that cannot be opened yields. The baseline density test
  // expects the opposite of each flag and no negative density, so there such a file fails every
  // check.
  bool jfif = false;
  int densityUnit = -1, xDensity = -1, yDensity = -1;
  bool progressive = true;
  bool allQuantEntriesOne = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};

// Reads the header fields first, then decodes the pixels. An unopened file returns the starting
// values, while a decoding error goes to libjpeg's default handler, which ends the process.
DecodedJpeg DecodeIndependently(const std::string& path) {
  DecodedJpeg result;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return result;
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, in);
  jpeg_read_header(&info, TRUE);
  result.jfif = info.saw_JFIF_marker != 0;
  result.densityUnit = info.density_unit;
  result.xDensity = info.X_density;
  result.yDensity = info.Y_density;
  result.progressive = info.progressive_mode != 0;
  // Starts true and is cleared by any entry other than 1. An empty slot among the first two clears
  // it as well, so a file with a single table reports false.
  result.allQuantEntriesOne = true;
  for (int t = 0; t < 2; ++t) {
    if (info.quant_tbl_ptrs[t] == nullptr) {
      result.allQuantEntriesOne = false;
      continue;
    }
    for (int i = 0; i < DCTSIZE2; ++i)
      if (info.quant_tbl_ptrs[t]->quantval[i] != 1) result.allQuantEntriesOne = false;
  }
  // Has to sit between reading the header, which picks a default output space, and starting the
  // decoder, which fixes it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The output size is valid only once decompression has started.
  result.width = static_cast<int>(info.output_width);
  result.height = static_cast<int>(info.output_height);
  result.rgb.resize(static_cast<std::size_t>(result.width * result.height * 3));
  // The library advances output_scanline with each row it delivers, and that count also gives the
  // row's place in rgb.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result.rgb.data() + static_cast<std::size_t>(info.output_scanline) * result.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(in);
  return result;
}

// Four flat quadrants (red, green / blue, white): JPEG keeps flat areas, so the colours
// survive lossy coding closely enough to tell a channel swap or a flipped picture.
constexpr std::uint8_t kQuadrantBgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};

// Numbers the quadrants as kQuadrantBgr lists them: the lower half adds 2, the right half adds 1.
// Halves round down, so in a 5 x 4 picture columns 0 and 1 are left, and pixel (2, 0) is in
// quadrant 1, green.
int QuadrantOf(int x, int y, int width, int height) { return (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0); }

// 8 bits: the picture of a palette BMP with the four colours.
BitmapPtr QuadrantBitmap(int width, int height, int bits, bool topDown) {
  if (bits == 8) {
    BmpImagePtr image = CreateBmpImage(width, height, 8, PixelBuffer::Init::Zeroed, topDown);
    if (!image) return nullptr;
    // Table entries hold blue in the low byte, then green, then red, so the red of quadrant 0
    // becomes 0xFF0000.
    for (int q = 0; q < 4; ++q)
      image->colorTable[q] = kQuadrantBgr[q][0] | (kQuadrantBgr[q][1] << 8) | (kQuadrantBgr[q][2] << 16);
    for (int y = 0; y < height; ++y) {
      // Rows are addressed in memory order here, so a bottom-up image puts picture row y at height
      // - 1 - y, while a top-down one keeps y.
      std::uint8_t* row = image->MemoryRow(topDown ? y : height - 1 - y);
      for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(QuadrantOf(x, y, width, height));
    }
    return PictureFromBmp(std::move(image));
  }
  BitmapPtr bitmap = CreateBitmap(width, height, bits, PixelBuffer::Init::Zeroed, topDown);
  if (!bitmap) return nullptr;
  for (int y = 0; y < height; ++y) {
    // y counts from the top: row 0 of a 12-row picture is row 11 from the bottom.
    std::uint8_t* row = bitmap->RowFromBottom(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int q = QuadrantOf(x, y, width, height);
      const int bytes = bits / 8;
      for (int c = 0; c < 3; ++c) row[bytes * x + c] = kQuadrantBgr[q][c];
      if (bytes == 4) row[4 * x + 3] = 0;  // alpha is not carried into a JPEG
    }
  }
  return bitmap;
}

class JpegTest : public ScratchDir {};

// Sides must leave room for probes one pixel in from each edge that still lie clear of the
// quadrant borders.
struct RoundTripCase {
  int width, height, bits;
  bool topDown;
};

class JpegRoundTrip : public JpegTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(JpegRoundTrip, KeepsColoursOrientationAndRowLayout) {
  const RoundTripCase c = GetParam();
  BitmapPtr source = QuadrantBitmap(c.width, c.height, c.bits, c.topDown);
  ASSERT_TRUE(source);
  const std::string path = Path("picture.jpg");
  ASSERT_EQ(SaveBitmap(SaveJpeg, path, *source, {.dpi = 0, .jpegQuality = 100, .jpegProgressive = false}), 1);

  // Starts at a value no resolution has, so the later check for 0 proves that the load set it.
  float dpi = -1;
  BitmapPtr loaded = BitmapOf(LoadJpeg(path), &dpi);
  ASSERT_TRUE(loaded);
  ExpectReaderLayout(*loaded);
  // Holds for 8-, 24- and 32-bit sources alike.
  EXPECT_EQ(loaded->BitsPerPixel(), 24);
  EXPECT_EQ(loaded->width, c.width);
  EXPECT_EQ(loaded->height, c.height);
  EXPECT_EQ(dpi, 0.0f);
  // Well inside each quadrant, away from the blur at the borders.
  const int probes[4][2] = {{1, 1}, {c.width - 2, 1}, {1, c.height - 2}, {c.width - 2, c.height - 2}};
  // At 16 x 12 the probes are (1, 1), (14, 1), (1, 10) and (14, 10), one for each quadrant. A
  // flipped picture would swap red with blue and green with white.
  for (const auto& p : probes) {
    const int q = QuadrantOf(p[0], p[1], c.width, c.height);
    const Bgra got = PixelAt(*loaded, p[0], p[1], Rows::FromTop);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], kQuadrantBgr[q][ch], 8) << "x " << p[0] << " y " << p[1];
  }

  // Another decoder reads the same colours as R, G, B: the writer did not swap channels.
  const DecodedJpeg other = DecodeIndependently(path);
  // Fatal, because the pointer below is computed from this width and would lead nowhere in an
  // empty result.
  ASSERT_EQ(other.width, c.width);
  // Skips one row and one pixel: 3 * (16 + 1) = byte 51, which is pixel (1, 1) in the red
  // quadrant.
  const std::uint8_t* topLeft = other.rgb.data() + 3 * (other.width + 1);
  EXPECT_GT(topLeft[0], 240);
  EXPECT_LT(topLeft[1], 15);
  EXPECT_LT(topLeft[2], 15);
}

// Covers both true-colour depths, a palette source and a top-down one, whose 12 rows do not fill
// whole 8-row blocks.
INSTANTIATE_TEST_SUITE_P(Layouts, JpegRoundTrip,
                         ::testing::Values(RoundTripCase{16, 16, 24, false}, RoundTripCase{16, 16, 32, false}, RoundTripCase{16, 12, 24, true},
                                           RoundTripCase{16, 16, 8, false}));

TEST_F(JpegTest, ColourRowsLandBottomUpWithPaddingUntouched) {
  // Width 5: each bitmap row is 16 bytes, the 16th carrying nothing from the file.
  BitmapPtr source = QuadrantBitmap(5, 4, 24, false);
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SaveJpeg, Path("five.jpg"), *source, {.dpi = 0, .jpegQuality = 100, .jpegProgressive = false}), 1);
  BitmapPtr loaded = LoadJpeg(Path("five.jpg")).bitmap;
  ASSERT_TRUE(loaded);
  // 5 pixels of 3 bytes make 15, rounded up to a multiple of 4.
  ASSERT_EQ(loaded->stride, 16u);
  for (int row = 0; row < loaded->height; ++row) EXPECT_EQ(loaded->MemoryRow(row)[15], 0) << row;
  // The first memory row is the bottom of the picture: blue on the left.
  EXPECT_GT(loaded->MemoryRow(0)[0], 230);
  EXPECT_LT(loaded->MemoryRow(0)[2], 25);
}

struct DensityWritten {
  float dpi;
  int unit, density;
};

class JpegDensityWritten : public JpegTest, public ::testing::WithParamInterface<DensityWritten> {};

// Unlike the pixel tests, this looks at the header as libjpeg reports it. Quantiser entries that
// are all 1 are the trace quality 100 leaves in the file.
TEST_P(JpegDensityWritten, BaselineQuality100WithJfifDensity) {
  const DensityWritten c = GetParam();
  BitmapPtr source = QuadrantBitmap(16, 16, 24, false);
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SaveJpeg, Path("d.jpg"), *source, {.dpi = c.dpi, .jpegQuality = 100, .jpegProgressive = false}), 1);
  const DecodedJpeg file = DecodeIndependently(Path("d.jpg"));
  EXPECT_TRUE(file.jfif);
  EXPECT_EQ(file.densityUnit, c.unit);
  EXPECT_EQ(file.xDensity, c.density);
  EXPECT_EQ(file.yDensity, c.density);
  EXPECT_FALSE(file.progressive);
  EXPECT_TRUE(file.allQuantEntriesOne);
}

// Without a resolution the file gets unit 0 and density 1. Otherwise the unit is inches and the
// value goes to the nearest whole number: 299.99939 gives 300, and the half in 72.5 goes up to 73.
INSTANTIATE_TEST_SUITE_P(Dpi, JpegDensityWritten,
                         ::testing::Values(DensityWritten{0, 0, 1}, DensityWritten{96.012f, 1, 96},
                                           DensityWritten{72.009f, 1, 72}, DensityWritten{299.99939f, 1, 300},
                                           DensityWritten{72.5f, 1, 73}));

TEST_F(JpegTest, ProgressiveWhenAskedAndQualityFollowsTheArgument) {
  BitmapPtr source = QuadrantBitmap(16, 16, 24, false);
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SaveJpeg, Path("p.jpg"), *source, {.dpi = 0, .jpegQuality = 100, .jpegProgressive = true}), 1);
  EXPECT_TRUE(DecodeIndependently(Path("p.jpg")).progressive);
  ASSERT_TRUE(LoadJpeg(Path("p.jpg")).bitmap);

  ASSERT_EQ(SaveBitmap(SaveJpeg, Path("q50.jpg"), *source, {.dpi = 0, .jpegQuality = 50, .jpegProgressive = false}), 1);
  const DecodedJpeg q50 = DecodeIndependently(Path("q50.jpg"));
  EXPECT_FALSE(q50.progressive);
  // Quality 50 uses quantisers well above 1, so this fails if the quality argument is ignored.
  EXPECT_FALSE(q50.allQuantEntriesOne);
}

struct DensityRead {
  bool jfif;
  int unit, x, y;
  float dpi;
};

class JpegDensityRead : public JpegTest, public ::testing::WithParamInterface<DensityRead> {};

// Each case is written by WriteJpeg, since SaveJpeg takes a single dpi and could not express
// centimetres or unequal densities.
TEST_P(JpegDensityRead, OnlyJfifInchesAndCentimetresGiveResolution) {
  const DensityRead c = GetParam();
  JpegFixture f;
  f.jfif = c.jfif;
  f.densityUnit = c.unit;
  f.xDensity = c.x;
  f.yDensity = c.y;
  WriteJpeg(Path("r.jpg"), f);
  float dpi = -1;
  ASSERT_TRUE(BitmapOf(LoadJpeg(Path("r.jpg")), &dpi));
  EXPECT_FLOAT_EQ(dpi, c.dpi);
}

// 118 dots per centimetre become 118 * 2.54 = 299.72 dpi. Unit 0 with 3 and 2 is a ratio, so it
// gives 0. Without a JFIF header the 300 is not written at all, and the result is 0 too.
INSTANTIATE_TEST_SUITE_P(Units, JpegDensityRead,
                         ::testing::Values(DensityRead{true, 1, 300, 300, 300.0f},
                                           DensityRead{true, 1, 300, 150, 300.0f},  // vertical ignored
                                           DensityRead{true, 2, 118, 118, static_cast<float>(118 * 2.54)},
                                           DensityRead{true, 0, 3, 2, 0.0f}, DensityRead{false, 1, 300, 300, 0.0f}));

TEST_F(JpegTest, GreyscaleExpandsToEqualChannels) {
  JpegFixture f;
  f.components = 1;
  f.inputSpace = JCS_GRAYSCALE;
  // The step from 40 to 220 lies between rows 3 and 4, so a flipped picture would fail the level
  // check below.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.samples.push_back(static_cast<std::uint8_t>(y < 4 ? 40 : 220));
  WriteJpeg(Path("grey.jpg"), f);
  BitmapPtr loaded = LoadJpeg(Path("grey.jpg")).bitmap;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->BitsPerPixel(), 24);
  for (int y = 0; y < loaded->height; ++y) {
    for (int x = 0; x < loaded->width; ++x) {
      const Bgra p = PixelAt(*loaded, x, y, Rows::FromTop);
      // The channels must match exactly, since all three come from one sample. Only the level
      // itself gets a tolerance for lossy coding.
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[1], p[2]);
      EXPECT_NEAR(p[0], y < 4 ? 40 : 220, 3) << x << "," << y;
    }
  }
}

// CMYK and YCCK open as RGB. The library marks them as Adobe's, which store the inks inverted:
// stored 0, 255, 255, 255 is full cyan and nothing else.
TEST_F(JpegTest, FourComponentFilesOpenAsRgb) {
  for (const J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
    JpegFixture f;
    f.components = 4;
    // The samples are CMYK in both rounds; for JCS_YCCK the library converts them while writing.
    f.inputSpace = JCS_CMYK;
    f.fileSpace = space;
    f.jfif = false;
    for (int i = 0; i < f.width * f.height; ++i) f.samples.insert(f.samples.end(), {0, 255, 255, 255});
    WriteJpeg(Path("cmyk.jpg"), f);
    float dpi = -1;
    const BitmapPtr loaded = BitmapOf(LoadJpeg(Path("cmyk.jpg")), &dpi);
    ASSERT_NE(loaded, nullptr) << space;
    EXPECT_EQ(loaded->BitsPerPixel(), 24);
    // Pixel (3, 3) stands for the whole picture, which is one flat colour.
    const std::uint8_t* p = loaded->MemoryRow(3) + 3 * 3;
    EXPECT_NEAR(p[0], 255, 3) << space;  // blue
    EXPECT_NEAR(p[1], 255, 3) << space;  // green
    EXPECT_NEAR(p[2], 0, 3) << space;    // red
  }
}

// A file that ends early keeps the rows decoded before its end and says how many of how many
// it read; a progressive file cut after its first pass has every row, but not every detail.
// A file that lacks only its end marker is whole.
TEST_F(JpegTest, FileEndingEarlyKeepsTheRowsReadAndSaysSo) {
  // Flat colours on top, busy ones below: the cut falls well inside the entropy-coded data.
  BitmapPtr source = QuadrantBitmap(64, 64, 24, false);
  ASSERT_TRUE(source);
  for (int y = 32; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t bgra[4];
      PatternPixel(x, y, bgra);
      // Copies three of the four bytes because the source has 24 bits. The fourth would land in
      // the next pixel, or past the used bytes of the row at x = 63.
      std::copy(bgra, bgra + 3, source->RowFromBottom(63 - y) + 3 * x);
    }
  struct Case {
    const char* name;
    bool progressive;
    int keptQuarters;  // 4: all but the end marker
    bool allRows;
  };
  for (const Case& c : {Case{"sequential, cut at 3/4", false, 3, false}, Case{"progressive, cut at 3/4", true, 3, true},
                        Case{"sequential, no end marker", false, 4, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SaveBitmap(SaveJpeg, Path("whole.jpg"), *source, {.dpi = 0, .jpegQuality = 100, .jpegProgressive = c.progressive}),
              1);
    const std::string bytes = ReadBytes(Path("whole.jpg"));
    // With at least 3,000 bytes, a cut at three quarters leaves 2,250 or more, enough to get past
    // the headers and into the picture data.
    ASSERT_GT(bytes.size(), 3000u);
    WriteBytes(Path("cut.jpg"), c.keptQuarters == 4 ? bytes.substr(0, bytes.size() - 2)
                                                    : bytes.substr(0, bytes.size() * c.keptQuarters / 4));
    LoadedPicture loaded = LoadJpeg(Path("cut.jpg"));
    ASSERT_TRUE(loaded.bitmap);
    EXPECT_EQ(loaded.bitmap->width, 64);
    // The part before the cut decoded: the top-left quadrant is red.
    EXPECT_GT(PixelAt(*loaded.bitmap, 2, 2, Rows::FromTop)[2], 230);
    // The reader must not report a short read here, because all the picture data is present.
    if (c.keptQuarters == 4) {
      EXPECT_FALSE(loaded.shortRead);
      EXPECT_EQ(loaded.bitmap->height, 64);
      continue;
    }
    ASSERT_TRUE(loaded.shortRead);
    // rows is the height the file declares and rowsRead the height of the bitmap delivered. A
    // sequential file that gave 48 rows would report 48 of 64.
    EXPECT_EQ(loaded.shortRead->rows, 64);
    EXPECT_EQ(loaded.shortRead->rowsRead, loaded.bitmap->height);
    if (c.allRows) {
      EXPECT_TRUE(loaded.shortRead->Incomplete());
    } else {
      // The flat upper half compresses to few bytes, so the first three quarters of the file reach
      // past it. The missing rows come from the busy lower half.
      EXPECT_GE(loaded.bitmap->height, 32);
      EXPECT_LT(loaded.bitmap->height, 64);
    }
  }
}

TEST_F(JpegTest, PictureBeyondTheLibraryLimitFailsTheSaveCleanly) {
  // One pixel over libjpeg's limit of 65,500 a side. A single row keeps the bitmap under 200 KB.
  BitmapPtr wide = CreateBitmap(65501, 1, 24);
  ASSERT_TRUE(wide);
  WriteBytes(Path("old.jpg"), "old");
  EXPECT_EQ(SaveBitmap(SaveJpeg, Path("old.jpg"), *wide, {.dpi = 0, .jpegQuality = 100, .jpegProgressive = false}), 0);
  EXPECT_EQ(ReadBytes(Path("old.jpg")), "old");
  // Only the old file remains, so the failed save left no temporary file behind.
  EXPECT_EQ(EntriesInDir(), 1u);
}

}  // namespace
