/*
 * Tests the PNG reader and writer from both sides: pictures saved by SavePng are taken apart chunk
 * by chunk and decoded again by libpng's simplified reader, while files written by libpng itself
 * go through LoadPng and are compared with worked-out pixels. A PngFixture describes such a file,
 * and WritePng puts it in the scratch directory for the loader to pick up. Saved files are read
 * back as bytes and checked through ChunksOf or at fixed header offsets. Further cases cover
 * resolution, gamma, 16-bit samples, the choice of grey and alpha, and damaged files.
 */
#include "platform/BmpLayout.h"
#include "formats/Png.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "JpegPngTiffFixtures.h"
#include "tests/support/Pictures.h"
#include "tests/support/PixelAt.h"

namespace {

using namespace formats_test;

// A PNG written with libpng directly, described by its raw rows.
struct PngFixture {
  // The defaults make a picture of two pixels in one row; a test that changes the size must supply
  // rows to match, since nothing compares them.
  png_uint_32 width = 2, height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::vector<std::uint8_t>> rows;  // packed as the file stores them, top row first
  std::vector<png_color> palette;
  // May be shorter than the palette: entries past its end count as opaque.
  std::vector<std::uint8_t> paletteAlpha;  // tRNS of a palette file
  bool colourKey = false;                  // tRNS of a grey or RGB file
  png_color_16 key{};
  double gamma = 0;  // 0: no gAMA chunk
  bool phys = false;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = PNG_RESOLUTION_METER;
};

// Failures here are fatal assertions in a void function, so they end only this function; the
// calling test goes on and then fails at its own load check.
void WritePng(const std::string& path, const PngFixture& f) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so the write struct and the file are
  // released here instead of after each call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    FAIL() << "fixture not written";
  }
  png_init_io(png, out);
  // The header goes in before the other chunks, because libpng judges those by the colour type and
  // bit depth set here.
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  if (!f.paletteAlpha.empty())
    png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()), nullptr);
  // A colour key names one colour that is to be transparent, so it takes the place of the list of
  // alpha values a palette file has.
  if (f.colourKey) png_set_tRNS(png, info, nullptr, 0, &f.key);
  if (f.gamma != 0) png_set_gAMA(png, info, f.gamma);
  if (f.phys) png_set_pHYs(png, info, f.physX, f.physY, f.physUnit);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng wants pointers to writable rows and the fixture is const, so it gets a copy. The copy
  // must not change size once the pointers are taken.
  std::vector<std::vector<std::uint8_t>> copy = f.rows;
  for (auto& r : copy) rows.push_back(r.data());
  // Reads one pointer for each row of the height, so the fixture needs at least that many rows.
  // For an interlaced file this call also runs the seven Adam7 passes.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

// The payload alone, without length and CRC. Both strings hold raw bytes, zeros included.
struct Chunk {
  std::string type;
  std::string data;
};

// The chunks of a PNG file in order (signature skipped, CRCs not checked).
std::vector<Chunk> ChunksOf(const std::string& bytes) {
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  // 12 bytes frame each chunk: 4 of length, 4 of type and 4 of CRC. A file too short for the
  // signature and one frame gives an empty list.
  while (at + 12 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // The length is stored big-endian. Reading through unsigned char keeps bytes of 0x80 and above
    // from turning negative.
    const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    // A chunk that claims more bytes than are left ends the walk; the whole chunks before it are
    // still returned.
    if (at + 12 + length > bytes.size()) break;
    chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

// Gives the first chunk of that type, or null. The pointer leads into the caller's vector, so the
// vector has to outlive it and stay unchanged.
const Chunk* FindChunk(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const Chunk& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

// The caller makes sure that four bytes follow the offset. For example 00 00 0B 13 gives 0x0B13 =
// 2835.
std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// libpng's simplified reader: a second decoder of the files we write.
std::vector<std::uint8_t> SimplifiedRead(const std::string& path, bool alpha) {
  png_image image{};
  // libpng checks the version before it does anything else, so it has to be set first.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The byte order of our bitmaps, so that the result can be compared without swapping.
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A stride of 0 means rows packed without padding, top row first. A failure gives an empty
  // vector, which equals no real picture's bytes.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

class PngTest : public ScratchDir {};

// The row order concerns only the source in memory; the file stores its rows top first either way.
struct RoundTripCase {
  int bits;
  bool topDown;
};

class PngRoundTrip : public PngTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Saves a pattern, then checks three things: our reader returns the same bytes, libpng's
// simplified reader agrees, and the header and side chunks are as expected. The second decoder
// catches a mistake that our writer and reader might share.
TEST_P(PngRoundTrip, SameBytesBackAndInAnotherDecoder) {
  const RoundTripCase c = GetParam();
  BitmapPtr source = PatternBitmap(7, 5, c.bits, c.topDown);
  ASSERT_TRUE(source);
  const std::string path = Path("p.png");
  ASSERT_EQ(SaveBitmap(SavePng, path, *source, {.dpi = 72}), 1);

  float dpi = 0;
  BitmapPtr loaded = BitmapOf(LoadPng(path), &dpi);
  ASSERT_TRUE(loaded);
  ExpectReaderLayout(*loaded);
  EXPECT_EQ(loaded->BitsPerPixel(), c.bits);
  EXPECT_EQ(RowBytesTopFirst(*loaded), RowBytesTopFirst(*source));  // straight alpha both ways
  // 72 dots per inch are 72 / 0.0254 = 2834.6 pixels per metre, stored as 2835; read back, 2835 x
  // 0.0254 = 72.009.
  EXPECT_FLOAT_EQ(dpi, 72.009f);
  EXPECT_EQ(SimplifiedRead(path, c.bits == 32), RowBytesTopFirst(*source));

  const std::vector<Chunk> chunks = ChunksOf(ReadBytes(path));
  ASSERT_FALSE(chunks.empty());
  ASSERT_EQ(chunks[0].type, "IHDR");
  // The IHDR data holds width in bytes 0 to 3 and height in 4 to 7, then one byte each for depth,
  // colour type, compression, filter and interlacing.
  EXPECT_EQ(chunks[0].data[8], 8);                        // bit depth
  EXPECT_EQ(chunks[0].data[9], c.bits == 32 ? 6 : 2);     // RGBA or RGB
  EXPECT_EQ(chunks[0].data[12], 0);                       // not interlaced
  const Chunk* sbit = FindChunk(chunks, "sBIT");
  ASSERT_NE(sbit, nullptr);
  // One byte for each channel, each saying that 8 bits are significant; comparing whole strings
  // checks the number of channels too.
  EXPECT_EQ(sbit->data, c.bits == 32 ? std::string("\x08\x08\x08\x08") : std::string("\x08\x08\x08"));
  const Chunk* phys = FindChunk(chunks, "pHYs");
  ASSERT_NE(phys, nullptr);
  EXPECT_EQ(BigEndian32(phys->data, 0), 2835u);
  EXPECT_EQ(BigEndian32(phys->data, 4), 2835u);
  // Unit 1 is the metre; with unit 0 the two numbers would give only the pixel's shape.
  EXPECT_EQ(phys->data[8], 1);
  EXPECT_EQ(FindChunk(chunks, "gAMA"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, PngRoundTrip,
                         ::testing::Values(RoundTripCase{24, false}, RoundTripCase{32, false}, RoundTripCase{32, true}));

// The file must hold the looked-up colours, not the indices: index 1 has to come back as its table
// colour and the untouched pixel 0 as black.
TEST_F(PngTest, PaletteBitmapIsWrittenAsRgb) {
  // A palette BMP's picture.
  BmpImagePtr image = CreateBmpImage(3, 1, 8);
  ASSERT_TRUE(image);
  image->colorTable[1] = 0x00102030;  // R 0x10, G 0x20, B 0x30
  image->MemoryRow(0)[1] = 1;
  BitmapPtr source = PictureFromBmp(std::move(image));
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SavePng, Path("p8.png"), *source, {.dpi = 0}), 1);
  const std::vector<Chunk> chunks = ChunksOf(ReadBytes(Path("p8.png")));
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks[0].data[9], 2);
  EXPECT_EQ(FindChunk(chunks, "pHYs"), nullptr);  // dpi 0 writes none
  // Starts at a value no file gives, so the 0 expected below must have been set by the load.
  float dpi = -1;
  BitmapPtr loaded = BitmapOf(LoadPng(Path("p8.png")), &dpi);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(dpi, 0.0f);
  EXPECT_EQ(loaded->BitsPerPixel(), 24);
  EXPECT_EQ(PixelAt(*loaded, 0, 0, Rows::FromTop), (Bgra{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*loaded, 1, 0, Rows::FromTop), (Bgra{0x30, 0x20, 0x10, 255}));
}

// A resolution asked for at saving and the whole number of pixels per metre expected in the file.
struct PhysWritten {
  float dpi;
  std::uint32_t perMetre;  // 0: no pHYs chunk
};

class PngPhysWritten : public PngTest, public ::testing::WithParamInterface<PhysWritten> {};

// Checks the stored number itself rather than the dpi read back, which would hide a wrong rounding
// behind the conversion.
TEST_P(PngPhysWritten, DotsPerInchRoundToWholePixelsPerMetre) {
  const PhysWritten c = GetParam();
  BitmapPtr source = PatternBitmap(2, 2, 24);
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SavePng, Path("w.png"), *source, {.dpi = c.dpi}), 1);
  const std::vector<Chunk> chunks = ChunksOf(ReadBytes(Path("w.png")));
  const Chunk* phys = FindChunk(chunks, "pHYs");
  if (c.perMetre == 0) {
    EXPECT_EQ(phys, nullptr);
    return;
  }
  ASSERT_NE(phys, nullptr);
  EXPECT_EQ(BigEndian32(phys->data, 0), c.perMetre);
  EXPECT_EQ(BigEndian32(phys->data, 4), c.perMetre);
  EXPECT_EQ(phys->data[8], 1);
}

// The number is dpi / 0.0254, rounded: 96 gives 3779.53 and so 3780, 300 gives 11811.02 and so
// 11811. The 72.009 a reader reports for 2835 leads back to 2835, so saving again does not shift
// it.
INSTANTIATE_TEST_SUITE_P(Dpi, PngPhysWritten,
                         ::testing::Values(PhysWritten{96, 3780}, PhysWritten{300, 11811}, PhysWritten{72.009f, 2835},
                                           PhysWritten{25.4f, 1000}, PhysWritten{0, 0},
                                           PhysWritten{-72, 0}));  // nonsense is not written

// The name becomes part of the test's name, so it may hold only letters and digits and must not
// repeat.
struct ExpansionCase {
  const char* name;
  PngFixture fixture;
  int bits;
  std::vector<Bgra> pixels;  // B, G, R, A of the top row
};

class PngExpansion : public PngTest, public ::testing::WithParamInterface<ExpansionCase> {};

TEST_P(PngExpansion, EveryColourTypeBecomesBgrOrBgra) {
  const ExpansionCase& c = GetParam();
  WritePng(Path("e.png"), c.fixture);
  BitmapPtr loaded = LoadPng(Path("e.png")).bitmap;
  ASSERT_TRUE(loaded);
  // Counts the bits of the whole pixel: 48 is three samples of 16 bits, 32 is four of 8.
  EXPECT_EQ(loaded->BitsPerPixel(), c.bits);
  for (std::size_t x = 0; x < c.pixels.size(); ++x)
    EXPECT_EQ(PixelAt(*loaded, static_cast<int>(x), 0, Rows::FromTop), c.pixels[x]) << "pixel " << x;
}

// Width and height keep their defaults of 2 and 1, so the row must hold two packed pixels: one
// byte for grey of 1 or 4 bits, 12 bytes for RGB of 16 bits.
PngFixture Fixture(int colorType, int bitDepth, std::vector<std::uint8_t> row) {
  PngFixture f;
  f.colorType = colorType;
  f.bitDepth = bitDepth;
  f.rows = {std::move(row)};
  return f;
}

// The two pixels use entries 0 and 1. Only entry 0 gets an alpha value, so the second pixel also
// tests that a missing one means 255.
PngFixture PaletteFixture(bool withAlpha) {
  PngFixture f = Fixture(PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  f.palette = {{10, 20, 30}, {40, 50, 60}};
  if (withAlpha) f.paletteAlpha = {0};
  return f;
}

// The key equals the second pixel, which must come back with alpha 0 and its colour kept; the
// first pixel differs and stays opaque.
PngFixture ColourKeyFixture() {
  PngFixture f = Fixture(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
  f.colourKey = true;
  f.key.red = 4;
  f.key.green = 5;
  f.key.blue = 6;
  return f;
}

// Samples below 8 bits are stretched to the full range: 0x80 in 1-bit grey holds the pixels 1 and
// 0, giving 255 and 0; 0x3F in 4-bit grey holds 3 and 15, giving 3 x 17 = 0x33 and 255. Expected
// pixels are B, G, R while the rows are R, G, B, hence the reversed numbers.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngExpansion,
    ::testing::Values(
        // 16 bits stay 16 bits; read as 8, each sample is rounded (0xFF00 is nearer 254 x 257).
        ExpansionCase{"rgb16", Fixture(PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0, 0, 0, 0, 0, 1}),
                      48, {{0xFE, 0xAB, 0x12, 255}, {0, 0, 0, 255}}},
        ExpansionCase{"greyAlpha", Fixture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 128, 200, 255}), 32,
                      {{77, 77, 77, 128}, {200, 200, 200, 255}}},
        ExpansionCase{"paletteTrns", PaletteFixture(true), 32, {{30, 20, 10, 0}, {60, 50, 40, 255}}},
        ExpansionCase{"palette", PaletteFixture(false), 24, {{30, 20, 10, 255}, {60, 50, 40, 255}}},
        ExpansionCase{"grey1", Fixture(PNG_COLOR_TYPE_GRAY, 1, {0x80}), 24, {{255, 255, 255, 255}, {0, 0, 0, 255}}},
        ExpansionCase{"grey4", Fixture(PNG_COLOR_TYPE_GRAY, 4, {0x3F}), 24, {{0x33, 0x33, 0x33, 255}, {255, 255, 255, 255}}},
        ExpansionCase{"rgbKey", ColourKeyFixture(), 32, {{3, 2, 1, 255}, {6, 5, 4, 0}}}),
    [](const ::testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

TEST_F(PngTest, InterlacedFileLoadsLikeItsTwin) {
  BitmapPtr pattern = PatternBitmap(7, 5, 32);
  ASSERT_TRUE(pattern);
  PngFixture f;
  f.width = 7;
  f.height = 5;
  f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int y = 0; y < 5; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < 7; ++x) {
      std::uint8_t bgra[4];
      PatternPixel(x, y, bgra);
      // PatternPixel fills B, G, R, A, and PNG stores R, G, B, A.
      row.insert(row.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
    }
    f.rows.push_back(row);
  }
  WritePng(Path("plain.png"), f);
  // The same fixture is written again with only this flag changed, so any difference between the
  // pictures comes from the interlacing.
  f.interlaced = true;
  WritePng(Path("adam7.png"), f);
  BitmapPtr plain = LoadPng(Path("plain.png")).bitmap;
  BitmapPtr adam7 = LoadPng(Path("adam7.png")).bitmap;
  ASSERT_TRUE(plain);
  ASSERT_TRUE(adam7);
  // Both are held against the pattern and not only against each other, so an error common to both
  // would still show.
  EXPECT_EQ(RowBytesTopFirst(*plain), RowBytesTopFirst(*pattern));
  EXPECT_EQ(RowBytesTopFirst(*adam7), RowBytesTopFirst(*pattern));
}

struct PhysCase {
  bool present;
  png_uint_32 x, y;
  int unit;
  float dpi;
};

class PngPhys : public PngTest, public ::testing::WithParamInterface<PhysCase> {};

// The dpi is the horizontal number x 0.0254, so 3780 gives 96.012. A unit other than the metre, or
// no chunk at all, gives 0.
TEST_P(PngPhys, MetreUnitGivesDotsPerInch) {
  const PhysCase c = GetParam();
  PngFixture f = Fixture(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
  f.phys = c.present;
  f.physX = c.x;
  f.physY = c.y;
  f.physUnit = c.unit;
  WritePng(Path("d.png"), f);
  float dpi = -1;
  ASSERT_TRUE(BitmapOf(LoadPng(Path("d.png")), &dpi));
  EXPECT_FLOAT_EQ(dpi, c.dpi);
}

INSTANTIATE_TEST_SUITE_P(Units, PngPhys,
                         ::testing::Values(PhysCase{true, 3780, 3780, 1, 96.012f}, PhysCase{true, 1000, 1000, 1, 25.4f},
                                           PhysCase{true, 2835, 100, 1, 72.009f},  // vertical ignored
                                           PhysCase{true, 2835, 2835, 0, 0.0f}, PhysCase{false, 0, 0, 1, 0.0f}));

// Grey levels through the file gamma: gAMA 1.0 brightens them for a 2.2 screen, the usual
// 0.45455 and a missing chunk leave them alone.
TEST_F(PngTest, GammaOneBrightensAndDefaultGammaLeavesPixelsAlone) {
  // 0 and 255 are fixed points of any gamma curve; the levels between them show whether one was
  // applied.
  const std::vector<std::uint8_t> levels = {0, 32, 64, 128, 200, 255};
  for (const double gamma : {0.0, 0.45455, 1.0}) {
    for (const int colorType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA}) {
      PngFixture f;
      f.width = static_cast<png_uint_32>(levels.size());
      f.colorType = colorType;
      f.gamma = gamma;
      std::vector<std::uint8_t> row;
      for (const std::uint8_t v : levels) {
        row.push_back(v);
        // Opaque alpha, so that the grey levels expected are the same for both colour types.
        if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) row.push_back(255);
      }
      f.rows = {row};
      WritePng(Path("g.png"), f);
      BitmapPtr loaded = LoadPng(Path("g.png")).bitmap;
      ASSERT_TRUE(loaded);
      for (std::size_t x = 0; x < levels.size(); ++x) {
        const int got = PixelAt(*loaded, static_cast<int>(x), 0, Rows::FromTop)[1];
        // A file gamma of 1.0 shown on a 2.2 screen means raising to the power 1 / 2.2: level 64
        // becomes 255 x (64 / 255) ^ 0.4545 = 136.
        const int expected =
            gamma == 1.0 ? static_cast<int>(std::lround(255 * std::pow(levels[x] / 255.0, 1 / 2.2))) : levels[x];
        // The brightened levels may be rounded differently by one step; without a correction the
        // levels must match exactly.
        EXPECT_NEAR(got, expected, gamma == 1.0 ? 1 : 0) << "gamma " << gamma << " type " << colorType << " level "
                                                         << int(levels[x]);
      }
    }
  }
}

// Colour chunks beside gAMA 1.0 must not take its place: libpng would use an sRGB
// chunk's gamma instead, and drop gAMA altogether after chromaticities it cannot use.
TEST_F(PngTest, GammaComesFromTheGamaChunkAlone) {
  PngFixture f = Fixture(PNG_COLOR_TYPE_GRAY, 8, {64, 128});
  f.gamma = 1.0;
  WritePng(Path("g1.png"), f);
  const std::string plain = ReadBytes(Path("g1.png"));
  // 8 bytes of signature, 12 that frame the IHDR chunk and 13 of its data: the next chunk starts
  // at byte 33.
  const std::size_t afterHeader = 8 + 12 + 13;
  const std::size_t afterGama = afterHeader + 12 + 4;
  // The offsets above hold only if gAMA comes straight after IHDR, so this is checked before
  // anything is inserted there.
  ASSERT_EQ(plain.substr(afterHeader + 4, 4), "gAMA");
  // Builds a complete chunk. The length counts the data alone, while the CRC covers type and data
  // but not the length.
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string bytes;
    auto put32 = [&bytes](std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(v >> shift);
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    bytes += body;
    put32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return bytes;
  };
  const std::string srgb = chunk("sRGB", std::string(1, '\0'));
  // cHRM holds eight numbers of four bytes; all zero, they describe no colours that could be used.
  const std::string zeroChrm = chunk("cHRM", std::string(32, '\0'));
  const struct {
    const char* name;
    std::size_t at;
    std::string inserted;
  } cases[] = {{"gAMA only", 0, ""},
               {"sRGB before gAMA", afterHeader, srgb},
               {"sRGB after gAMA", afterGama, srgb},
               {"unusable cHRM before gAMA", afterHeader, zeroChrm}};
  for (const auto& c : cases) {
    // Each case starts from the untouched file, so only one chunk is added at a time. The first
    // inserts nothing and is the control.
    std::string bytes = plain;
    bytes.insert(c.at, c.inserted);
    WriteBytes(Path("g.png"), bytes);
    BitmapPtr loaded = LoadPng(Path("g.png")).bitmap;
    ASSERT_TRUE(loaded) << c.name;
    // 255 * (v / 255) ^ (1 / 2.2)
    EXPECT_EQ(PixelAt(*loaded, 0, 0, Rows::FromTop)[0], 136) << c.name;
    // The second grey level: 255 x (128 / 255) ^ (1 / 2.2) = 186.4. One channel is enough, since
    // the file is grey.
    EXPECT_EQ(PixelAt(*loaded, 1, 0, Rows::FromTop)[0], 186) << c.name;
  }
}

// Damages one good file in four ways and expects no bitmap from any, not even a partial one from
// the file cut in half.
TEST_F(PngTest, DamagedFilesAreRefused) {
  BitmapPtr source = PatternBitmap(40, 40, 24);
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SavePng, Path("good.png"), *source, {.dpi = 0}), 1);
  const std::string good = ReadBytes(Path("good.png"));
  std::string badHeaderCrc = good;
  // The signature takes 8 bytes, length and type 8 more and the IHDR data 13, so the CRC starts at
  // byte 29.
  badHeaderCrc[8 + 8 + 13] ^= 0x01;  // first byte of the IHDR CRC
  std::string badSignature = good;
  badSignature[1] = 'Q';
  // The last cut, at 20 bytes, falls inside the IHDR data, just after the width.
  const std::vector<std::string> damaged = {badHeaderCrc, badSignature, good.substr(0, good.size() / 2),
                                            good.substr(0, 20)};
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    WriteBytes(Path("bad.png"), damaged[i]);
    EXPECT_EQ(LoadPng(Path("bad.png")).bitmap, nullptr) << i;
  }
}

}  // namespace

namespace {

// The 16-bit words B, G, R (, A) of pixel x of the top row.
std::vector<std::uint16_t> TopWords(const Bitmap& bitmap, int x) {
  std::vector<std::uint16_t> words(bitmap.format.channels);
  // The bitmap must have 16-bit samples, as two bytes are copied for each channel. RowFromBottom
  // counts upwards, so height - 1 is the top row.
  std::memcpy(words.data(), bitmap.RowFromBottom(bitmap.height - 1) + x * bitmap.format.BytesPerPixel(), 2 * words.size());
  return words;
}

struct DeepCase {
  const char* name;
  int colorType;
  std::vector<std::uint8_t> row;  // two pixels, big-endian samples
  SampleFormat format;
  std::vector<std::uint16_t> second;  // B, G, R (, A) of the second pixel
};

}  // namespace

// 16-bit files of every colour type keep every bit, grey says it is grey, and a save writes
// the same colour type and depth back.
TEST_F(PngTest, SixteenBitFilesKeepEveryBitAndTheirColourType) {
  // The words of the second pixel have unlike high and low bytes, so swapped bytes or samples cut
  // to 8 bits show. Grey is repeated in B, G and R: 0xFEFF comes back three times.
  const DeepCase cases[] = {
      {"rgb", PNG_COLOR_TYPE_RGB, {0, 0, 0, 0, 0, 0, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01}, kBgr16, {0x0001, 0xABCD, 0x1234}},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0x80, 0x01},
       kBgra16, {0x0001, 0xABCD, 0x1234, 0x8001}},
      {"grey", PNG_COLOR_TYPE_GRAY, {0, 0, 0xFE, 0xFF}, kBgr16, {0xFEFF, 0xFEFF, 0xFEFF}},
      {"greyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, {0, 0, 0, 0, 0x01, 0x02, 0x7F, 0xFF}, kBgra16, {0x0102, 0x0102, 0x0102, 0x7FFF}},
  };
  for (const DeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    WritePng(Path("d.png"), Fixture(c.colorType, 16, c.row));
    LoadedPicture loaded = LoadPng(Path("d.png"));
    ASSERT_TRUE(loaded.bitmap);
    EXPECT_EQ(loaded.bitmap->format, c.format);
    // The colour bit is set in the RGB types and clear in both grey ones.
    EXPECT_EQ(loaded.grey, (c.colorType & PNG_COLOR_MASK_COLOR) == 0);
    EXPECT_EQ(TopWords(*loaded.bitmap, 1), c.second);

    SaveOptions options;
    // The bitmap has three colour channels even for grey, so the flag has to be carried from the
    // load to the save for a grey file to come out.
    options.grey = loaded.grey;
    ASSERT_TRUE(SaveBitmap(SavePng, Path("again.png"), *loaded.bitmap, options));
    const std::string bytes = ReadBytes(Path("again.png"));
    ASSERT_GT(bytes.size(), 26u);
    // Bytes 24 and 25 of the file are the depth and colour type: 8 of signature, 8 of length and
    // type, then 4 each of width and height.
    EXPECT_EQ(static_cast<unsigned char>(bytes[24]), 16) << "bit depth";
    EXPECT_EQ(static_cast<unsigned char>(bytes[25]), c.colorType) << "colour type";
    LoadedPicture back = LoadPng(Path("again.png"));
    ASSERT_TRUE(back.bitmap);
    EXPECT_EQ(TopWords(*back.bitmap, 1), c.second);
  }
}

// Saves one picture three ways: opaque with the grey option gives grey, opaque without it gives
// RGB although its pixels are grey, and one transparent pixel with the option gives grey with
// alpha.
TEST_F(PngTest, EightBitGreyIsSavedAsGreyAndOpaquePicturesWithoutAlpha) {
  WritePng(Path("g.png"), Fixture(PNG_COLOR_TYPE_GRAY, 8, {77, 200}));
  LoadedPicture loaded = LoadPng(Path("g.png"));
  ASSERT_TRUE(loaded.bitmap);
  EXPECT_TRUE(loaded.grey);
  SaveOptions grey;
  grey.grey = true;
  // A 32-bit picture all opaque, as a turn by 0 degrees renders it.
  BitmapPtr rendered = CreateBitmap(2, 1, kBgra8);
  ConvertRowTo32(*loaded.bitmap, 0, rendered->MemoryRow(0));
  ASSERT_TRUE(SaveBitmap(SavePng, Path("grey.png"), *rendered, grey));
  EXPECT_EQ(static_cast<unsigned char>(ReadBytes(Path("grey.png"))[25]), PNG_COLOR_TYPE_GRAY);
  ASSERT_TRUE(SaveBitmap(SavePng, Path("rgb.png"), *rendered, SaveOptions{}));
  EXPECT_EQ(static_cast<unsigned char>(ReadBytes(Path("rgb.png"))[25]), PNG_COLOR_TYPE_RGB);
  // Byte 3 is the alpha of the first pixel. A single value below 255 is enough to bring the alpha
  // channel into the file.
  rendered->MemoryRow(0)[3] = 0;  // a transparent corner adds alpha
  ASSERT_TRUE(SaveBitmap(SavePng, Path("greyAlpha.png"), *rendered, grey));
  EXPECT_EQ(static_cast<unsigned char>(ReadBytes(Path("greyAlpha.png"))[25]), PNG_COLOR_TYPE_GRAY_ALPHA);
  LoadedPicture back = LoadPng(Path("greyAlpha.png"));
  ASSERT_TRUE(back.bitmap);
  EXPECT_EQ(PixelAt(*back.bitmap, 1, 0, Rows::FromTop), (Bgra{200, 200, 200, 255}));
}
