/*
 * Checks the TIFF reader and writer against libtiff and against a small directory parser of its
 * own. Reader tests describe pages as TiffPage values, have WriteTiff store them with libtiff, and
 * compare what LoadTiff returns with pixels worked out by hand. Writer tests save a bitmap through
 * SaveTiff and look at the file again through FirstDirectory, RawRows or TagOf, so that a mistake
 * made alike in saving and loading still shows. Expected pixels are in B, G, R, A order, while the
 * bytes given to WriteTiff are in file order, R, G, B for colour pages.
 */
#include "formats/Tiff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "JpegPngTiffFixtures.h"
#include "tests/support/Pictures.h"
#include "tests/support/PixelAt.h"
#include "platform/Diagnostics.h"

namespace {

using namespace formats_test;

// One image of a fixture file written with libtiff directly.
struct TiffPage {
  // The defaults describe two RGB pixels side by side, so a test that changes none of them must
  // supply 2 * 1 * 3 = 6 bytes of data.
  std::uint32_t width = 2, height = 1;
  std::uint16_t samples = 3, bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::vector<std::uint16_t> extraSamples;  // not written when empty
  // This flag alone decides whether the ExtraSamples tag is written; WriteTiff does not look at
  // whether the vector is empty.
  bool writeExtraSamples = false;
  std::uint16_t orientation = 0;  // 0: no tag
  int resolutionUnit = 0;         // 0: no tag
  // One number serves both directions: WriteTiff stores it as XResolution and YResolution.
  float xResolution = 0;          // 0: no tag
  std::vector<std::uint16_t> colormap;  // red, green and blue tables one after the other
  std::vector<std::uint8_t> data;       // rows top first as the file stores them
  std::uint16_t sampleFormat = 0;       // 0: no tag
  std::vector<std::uint8_t> icc;        // not written when empty
};

// Writes the pages in order as consecutive directories, each with its pixels in a single strip. It
// returns void because the ASSERT macros need that, and a failed one leaves only this function:
// the calling test carries on.
void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // With as many rows per strip as the image has, strip 0 holds the whole picture and one write
    // below is enough.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    if (p.writeExtraSamples)
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(p.extraSamples.size()), p.extraSamples.data());
    if (p.orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    if (p.resolutionUnit != 0) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
    if (p.xResolution != 0) {
      // TIFFSetField is variadic and its arguments are not converted to the tag's type, so the
      // casts here and around must match what libtiff reads for each tag.
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(p.xResolution));
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(p.xResolution));
    }
    if (!p.colormap.empty()) {
      // Three equal tables share the vector: 768 values give n = 256, with red at 0, green at 256
      // and blue at 512. libtiff reads 2 to the power of bits entries from each pointer, so the
      // size has to agree with the page's bit depth.
      const std::size_t n = p.colormap.size() / 3;
      std::vector<std::uint16_t> map = p.colormap;
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    if (p.sampleFormat != 0) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
    if (!p.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(p.icc.size()), p.icc.data());
    // TIFFWriteEncodedStrip takes a non-const buffer, and the page is const, so it gets a copy.
    std::vector<std::uint8_t> data = p.data;
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())),
              static_cast<tmsize_t>(data.size()));
    // Finishes this page and starts an empty directory, so a tag set for one page does not carry
    // over to the next.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// The value is the raw last field of a directory entry. It is the number itself when that fits in
// four bytes, and otherwise an offset into the file, so tests compare it only for tags with one
// short or long.
struct IfdEntry {
  std::uint16_t type;
  std::uint32_t count, value;
};

// The first directory of a classic little-endian TIFF, tag by tag.
std::map<std::uint16_t, IfdEntry> FirstDirectory(const std::string& bytes) {
  // Stays empty when the header is wrong or the directory lies outside the bytes. Being a map, it
  // yields tags in ascending order, and a repeated tag keeps its last entry.
  std::map<std::uint16_t, IfdEntry> entries;
  // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended. Bytes 0x12
  // 0x01 give 0x0112, which is tag 274. Neither lambda checks bounds, so the callers below do.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16); };
  // The explicit length 4 keeps the zero byte in the signature; built from the literal alone, the
  // string would end before it.
  if (bytes.size() < 8 || bytes.compare(0, 4, std::string("II*\0", 4)) != 0) return entries;
  const std::size_t ifd = u32(4);
  if (ifd + 2 > bytes.size()) return entries;
  const std::uint16_t count = u16(ifd);
  // Stops before an entry that would run past the end, so a cut-off directory gives the entries
  // that are whole.
  for (std::uint16_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
    // Entries are 12 bytes each and follow the two-byte count: with the directory at 8, entry 1
    // starts at 8 + 2 + 12 = 22.
    const std::size_t at = ifd + 2 + 12u * i;
    entries[u16(at)] = IfdEntry{u16(at + 2), u32(at + 4), u32(at + 8)};
  }
  return entries;
}

// Rows as libtiff's scanline interface hands them over: another reading of our files that
// does not go through the RGBA interface the reader uses.
std::vector<std::uint8_t> RawRows(const std::string& path) {
  // Returned empty when the file cannot be opened, and short when a row fails to decode; either
  // way a comparison with the full expected rows fails.
  std::vector<std::uint8_t> out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return out;
  std::uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  // The scanline size is in bytes and has no padding between rows, so the appended rows are
  // directly comparable with tightly packed pixels.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
    out.insert(out.end(), row.begin(), row.end());
  }
  TIFFClose(tif);
  return out;
}

// B, G, R(, A) rows top first to the file's R, G, B(, A).
std::vector<std::uint8_t> SwapRedBlue(std::vector<std::uint8_t> rows, int samples) {
  // Steps by whole pixels and swaps the first and third byte, leaving a fourth in place: 1, 2, 3,
  // 4 becomes 3, 2, 1, 4. The bound keeps an incomplete last pixel from being read past the end.
  for (std::size_t i = 0; i + 2 < rows.size(); i += static_cast<std::size_t>(samples)) std::swap(rows[i], rows[i + 2]);
  return rows;
}

class TiffTest : public ScratchDir {};

// The samples written and the bits loaded depend on the alpha as well as on the depth: an opaque
// 32-bit bitmap is expected as three samples in the file and 24 bits on return.
struct RoundTripCase {
  int bits;
  bool topDown;
  bool opaque;  // a 32-bit bitmap whose alpha is 255 everywhere
  int samplesWritten;
  int bitsLoaded;
};

class TiffRoundTrip : public TiffTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Saves a patterned bitmap and checks it three ways: through our own reader, through libtiff's
// scanlines, and by the exact set of tags in the file.
TEST_P(TiffRoundTrip, SameBytesBackAndTheTagsWeMeant) {
  const RoundTripCase c = GetParam();
  BitmapPtr source = PatternBitmap(7, 5, c.bits, c.topDown);
  ASSERT_TRUE(source);
  // Overwrites the pattern's alpha before saving, since a single value below 255 would make this
  // the four-sample case.
  if (c.opaque)
    for (int y = 0; y < source->height; ++y)
      for (int x = 0; x < source->width; ++x) source->MemoryRow(y)[4 * x + 3] = 255;
  const std::string path = Path("t.tif");
  ASSERT_EQ(SaveBitmap(SaveTiff, path, *source, {.dpi = 72}), 1);

  float dpi = 0;
  BitmapPtr loaded = BitmapOf(LoadTiff(path), &dpi);
  ASSERT_TRUE(loaded);
  ExpectReaderLayout(*loaded);
  EXPECT_EQ(loaded->BitsPerPixel(), c.bitsLoaded);
  EXPECT_EQ(dpi, 72.0f);
  std::vector<std::uint8_t> expected = RowBytesTopFirst(*source);
  // The reader gives no alpha back here, so every fourth byte is dropped from the expectation: 7 *
  // 5 * 4 = 140 bytes become 105.
  if (c.bits == 32 && c.bitsLoaded == 24) {
    std::vector<std::uint8_t> colour;
    for (std::size_t i = 0; i < expected.size(); i += 4) colour.insert(colour.end(), expected.begin() + i, expected.begin() + i + 3);
    expected = colour;
  }
  // Four samples are written as unassociated (straight) alpha: the bytes pass unchanged.
  EXPECT_EQ(RowBytesTopFirst(*loaded), expected);
  // The scanlines are in file order, so the expected B, G, R bytes are swapped first. This catches
  // a channel mix-up that saving and loading would cancel out between them.
  EXPECT_EQ(RawRows(path), SwapRedBlue(expected, c.samplesWritten));

  const std::map<std::uint16_t, IfdEntry> tags = FirstDirectory(ReadBytes(path));
  std::vector<std::uint16_t> numbers;
  for (const auto& [tag, entry] : tags) numbers.push_back(tag);
  // The whole list is compared, so an additional tag fails the test as much as a missing one. It
  // must stay in ascending order because the map is walked that way; 338 is the largest and can
  // simply be appended.
  std::vector<std::uint16_t> written{256, 257, 258, 259, 262, 266, 273, 274, 277, 278, 279, 282, 283, 284, 296, 305};
  if (c.samplesWritten == 4) written.push_back(338);  // ExtraSamples
  EXPECT_EQ(numbers, written);
  // at() throws for a missing tag, so ExtraSamples is looked up only where it is expected.
  if (c.samplesWritten == 4) {  // unassociated alpha
    EXPECT_EQ(tags.at(338).value, 2u);
  }
  EXPECT_EQ(tags.at(259).value, 5u);  // LZW
  EXPECT_EQ(tags.at(262).value, 2u);  // RGB
  EXPECT_EQ(tags.at(274).value, 1u);  // top left
  EXPECT_EQ(tags.at(277).value, static_cast<std::uint32_t>(c.samplesWritten));
  EXPECT_EQ(tags.at(278).value, 1u);  // one row per strip
  EXPECT_EQ(tags.at(296).value, 2u);  // inch
}

// Covers both row orders at 24 bits, then 32 bits with the pattern's own alpha and with alpha made
// opaque.
INSTANTIATE_TEST_SUITE_P(Depths, TiffRoundTrip,
                         ::testing::Values(RoundTripCase{24, false, false, 3, 24}, RoundTripCase{24, true, false, 3, 24},
                                           RoundTripCase{32, false, false, 4, 32}, RoundTripCase{32, false, true, 3, 24}));

TEST_F(TiffTest, NoResolutionWrittenForZeroDpiAndSoftwareNamed) {
  BitmapPtr source = PatternBitmap(3, 2, 24);
  ASSERT_TRUE(source);
  ASSERT_EQ(SaveBitmap(SaveTiff, Path("n.tif"), *source, {.dpi = 0}), 1);
  const std::map<std::uint16_t, IfdEntry> tags = FirstDirectory(ReadBytes(Path("n.tif")));
  // The counts are unsigned, so the sum is zero only if none of the three resolution tags is
  // there.
  EXPECT_EQ(tags.count(282) + tags.count(283) + tags.count(296), 0u);
  EXPECT_EQ(tags.count(338), 0u);  // no ExtraSamples
  TIFF* tif = TIFFOpen(Path("n.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // The string belongs to libtiff and lives as long as the open file, hence the comparison before
  // TIFFClose.
  char* software = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software), 1);
  EXPECT_STREQ(software, "morvane's software");
  TIFFClose(tif);
  // Starts at a value the reader should not produce, so the zero expected below must have come
  // from the load.
  float dpi = -1;
  ASSERT_TRUE(BitmapOf(LoadTiff(Path("n.tif")), &dpi));
  EXPECT_EQ(dpi, 0.0f);
}

struct ResolutionCase {
  int unit;
  float x;
  float dpi;
};

class TiffResolution : public TiffTest, public ::testing::WithParamInterface<ResolutionCase> {};

// Unit 3 counts per centimetre, so 118 becomes 118 * 2.54 = 299.72 dpi. Other units, or none,
// leave the number as it is, and a file without XResolution gives 0.
TEST_P(TiffResolution, CentimetresConvertOthersPassAsStored) {
  const ResolutionCase c = GetParam();
  TiffPage page;
  page.data = {1, 2, 3, 4, 5, 6};
  page.resolutionUnit = c.unit;
  page.xResolution = c.x;
  WriteTiff(Path("r.tif"), {page});
  float dpi = -1;
  ASSERT_TRUE(BitmapOf(LoadTiff(Path("r.tif")), &dpi));
  EXPECT_FLOAT_EQ(dpi, c.dpi);
}

INSTANTIATE_TEST_SUITE_P(Units, TiffResolution,
                         ::testing::Values(ResolutionCase{3, 118, static_cast<float>(118 * 2.54)},
                                           ResolutionCase{1, 300, 300}, ResolutionCase{2, 300, 300},
                                           ResolutionCase{0, 72.8f, 72.8f},  // no unit: inch
                                           ResolutionCase{2, 0, 0}));         // no XResolution

// A 3 x 2 picture stored in each orientation. Read upright, the top-left pixel is the one the
// orientation puts there; 5 to 8 transpose (2 x 3 upright).
TEST_F(TiffTest, OrientationsAreTurnedUpright) {
  // Each pixel has its own red value, so the order of the reds alone tells how the picture was
  // turned.
  const std::vector<std::uint8_t> stored = {10, 0, 0, 20, 0, 0, 30, 0, 0,  // first stored row
                                            40, 0, 0, 50, 0, 0, 60, 0, 0};
  // Red of the loaded pixels, top row first, for orientations 1 to 8.
  const std::vector<std::vector<int>> upright = {
      {10, 20, 30, 40, 50, 60}, {30, 20, 10, 60, 50, 40}, {60, 50, 40, 30, 20, 10}, {40, 50, 60, 10, 20, 30},
      {10, 40, 20, 50, 30, 60}, {40, 10, 50, 20, 60, 30}, {60, 30, 50, 20, 40, 10}, {30, 60, 20, 50, 10, 40}};
  // For orientation 6 the picture is turned a quarter clockwise: the stored left column 10, 40
  // becomes the top row 40, 10, which is how its list begins.
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    TiffPage page;
    page.width = 3;
    page.height = 2;
    page.orientation = orientation;
    page.data = stored;
    WriteTiff(Path("o.tif"), {page});
    BitmapPtr loaded = LoadTiff(Path("o.tif")).bitmap;
    ASSERT_TRUE(loaded) << orientation;
    const bool transposed = orientation >= 5;
    ASSERT_EQ(loaded->width, transposed ? 2 : 3);
    ASSERT_EQ(loaded->height, transposed ? 3 : 2);
    // PixelAt gives B, G, R, A, so index 2 is red.
    std::vector<int> reds;
    for (int y = 0; y < loaded->height; ++y)
      for (int x = 0; x < loaded->width; ++x) reds.push_back(PixelAt(*loaded, x, y, Rows::FromTop)[2]);
    EXPECT_EQ(reds, upright[orientation - 1]) << "orientation " << orientation;
  }
}

// The name becomes part of the generated test's name, so it must be unique and made of letters,
// digits or underscores. The kind has no effect when writeTag is false.
struct AlphaCase {
  const char* name;
  bool writeTag;
  std::uint16_t kind;
  Bgra firstPixel;  // B, G, R, A
};

class TiffAlpha : public TiffTest, public ::testing::WithParamInterface<AlphaCase> {};

// The bitmap holds straight colours: associated alpha is divided out, the others are read as
// stored (four samples without the tag are the files this program wrote before it wrote one).
TEST_P(TiffAlpha, AssociatedAlphaIsDividedOutOthersPassUnchanged) {
  const AlphaCase& c = GetParam();
  TiffPage page;
  page.samples = 4;
  page.writeExtraSamples = c.writeTag;
  page.extraSamples = {c.kind};
  // Divided by its alpha, the first red becomes (145 * 255 + 84) / 169 = 219 in whole numbers. The
  // second pixel is opaque, so dividing changes nothing and all three cases expect the same value
  // for it.
  page.data = {145, 117, 92, 169, 1, 2, 3, 255};
  WriteTiff(Path("a.tif"), {page});
  BitmapPtr loaded = LoadTiff(Path("a.tif")).bitmap;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->BitsPerPixel(), 32);
  EXPECT_EQ(PixelAt(*loaded, 0, 0, Rows::FromTop), c.firstPixel);
  EXPECT_EQ(PixelAt(*loaded, 1, 0, Rows::FromTop), (Bgra{3, 2, 1, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffAlpha,
    ::testing::Values(AlphaCase{"unassociated", true, EXTRASAMPLE_UNASSALPHA, {92, 117, 145, 169}},
                      AlphaCase{"associated", true, EXTRASAMPLE_ASSOCALPHA, {139, 177, 219, 169}},  // (s*255+a/2)/a
                      AlphaCase{"noExtraSamplesTag", false, 0, {92, 117, 145, 169}}),
    [](const ::testing::TestParamInfo<AlphaCase>& info) { return std::string(info.param.name); });

TEST_F(TiffTest, OtherPhotometricsLoadAsBgr) {
  TiffPage grey;
  grey.samples = 1;
  grey.photometric = PHOTOMETRIC_MINISBLACK;
  grey.data = {77, 255};

  TiffPage palette;
  palette.samples = 1;
  palette.photometric = PHOTOMETRIC_PALETTE;
  // Entry 0 stays black and is the second pixel. Entry 1 gets a different value in each table, so
  // swapped tables would show, and its 16-bit values are expected as 8 bits: 0x1000 as 0x10,
  // 0xFFFF as 0xFF.
  palette.colormap.assign(3 * 256, 0);
  palette.colormap[1] = 0x1000;            // red of entry 1
  palette.colormap[256 + 1] = 0x2000;      // green
  palette.colormap[512 + 1] = 0xFFFF;      // blue
  palette.data = {1, 0};

  TiffPage sixteen;
  sixteen.bits = 16;
  // The samples are copied in the machine's byte order, which is also the order libtiff writes by
  // default. Read as 8 bits, 0x1234 is 4660 / 257 = 18.1, so 0x12.
  const std::uint16_t samples16[] = {0x1234, 0xABCD, 0x8080, 0, 0, 0};
  sixteen.data.resize(sizeof samples16);
  std::memcpy(sixteen.data.data(), samples16, sizeof samples16);

  TiffPage cmyk;
  cmyk.samples = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  // The first pixel has no ink and must come out white; the second has only full black.
  cmyk.data = {0, 0, 0, 0, 0, 0, 0, 255};

  // 16 bits stay 16 bits; read as 8 bits they are rounded.
  const struct {
    TiffPage page;
    int bits;
    Bgra first, second;
  } cases[] = {{grey, 24, {77, 77, 77, 255}, {255, 255, 255, 255}},
               {palette, 24, {0xFF, 0x20, 0x10, 255}, {0, 0, 0, 255}},
               {sixteen, 48, {0x80, 0xAB, 0x12, 255}, {0, 0, 0, 255}},
               {cmyk, 24, {255, 255, 255, 255}, {0, 0, 0, 255}}};
  for (const auto& c : cases) {
    WriteTiff(Path("p.tif"), {c.page});
    BitmapPtr loaded = LoadTiff(Path("p.tif")).bitmap;
    ASSERT_TRUE(loaded) << c.page.photometric;
    EXPECT_EQ(loaded->BitsPerPixel(), c.bits) << c.page.photometric;
    EXPECT_EQ(PixelAt(*loaded, 0, 0, Rows::FromTop), c.first) << c.page.photometric << "/" << c.page.bits;
    EXPECT_EQ(PixelAt(*loaded, 1, 0, Rows::FromTop), c.second) << c.page.photometric << "/" << c.page.bits;
  }
}

TEST_F(TiffTest, MultiPageFileLoadsItsFirstImage) {
  TiffPage first;
  first.data = {255, 0, 0, 255, 0, 0};
  // Differs from the first page in both size and colour, so loading the wrong page cannot pass.
  TiffPage second;
  second.width = 3;
  second.height = 3;
  second.data.assign(27, 0);
  // Byte 2 of each three is blue, which makes all nine pixels pure blue.
  for (int i = 2; i < 27; i += 3) second.data[i] = 255;
  WriteTiff(Path("m.tif"), {first, second});
  BitmapPtr loaded = LoadTiff(Path("m.tif")).bitmap;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 2);
  EXPECT_EQ(loaded->height, 1);
  EXPECT_EQ(PixelAt(*loaded, 1, 0, Rows::FromTop), (Bgra{0, 0, 255, 255}));
}

// CMYK is turned into RGB through the file's profile (the plain formula without one), and the
// CMYK profile stays behind: it does not describe the RGB picture.
TEST_F(TiffTest, CmykOpensThroughItsProfileAndLeavesItBehind) {
  TiffPage page;
  page.samples = 4;
  page.photometric = PHOTOMETRIC_SEPARATED;
  page.data = {255, 0, 0, 0, 0, 0, 0, 0};  // full cyan, no ink
  // 132 bytes are the 128-byte ICC header and a tag count of zero; the colour space signature
  // belongs at offset 16.
  page.icc.assign(132, 0);  // a header that says CMYK and nothing lcms2 can use
  std::memcpy(page.icc.data() + 16, "CMYK", 4);
  WriteTiff(Path("plain.tif"), {page});
  LoadedPicture plain = LoadTiff(Path("plain.tif"));
  ASSERT_TRUE(plain.bitmap);
  // The profile is unusable, so the plain formula applies: full cyan removes all red and leaves
  // green and blue at 255.
  EXPECT_EQ(PixelAt(*plain.bitmap, 0, 0, Rows::FromTop), (Bgra{255, 255, 0, 255}));
  EXPECT_EQ(PixelAt(*plain.bitmap, 1, 0, Rows::FromTop), (Bgra{255, 255, 255, 255}));
  EXPECT_TRUE(plain.metadata.icc.empty());

  const std::filesystem::path profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  // The checks without a usable profile have already run at this point; only the rest depends on
  // the installed file.
  if (!std::filesystem::exists(profile)) GTEST_SKIP() << "no CMYK profile on this machine";
  std::ifstream in(profile, std::ios::binary);
  // The pixels stay the same and only the profile is replaced, so any change in colour comes from
  // it. The empty braces stand for the end-of-stream iterator.
  page.icc.assign(std::istreambuf_iterator<char>(in), {});
  WriteTiff(Path("profiled.tif"), {page});
  LoadedPicture profiled = LoadTiff(Path("profiled.tif"));
  ASSERT_TRUE(profiled.bitmap);
  // Printing cyan is a duller blue-green than the screen's pure cyan.
  const Bgra cyan = PixelAt(*profiled.bitmap, 0, 0, Rows::FromTop);
  // The limits are loose because the exact colour depends on the installed profile. They still
  // rule out the plain formula, whose green of 255 fails the second check.
  EXPECT_GT(cyan[0], 180);
  EXPECT_LT(cyan[1], 240);
  EXPECT_LT(cyan[2], 80);
  EXPECT_TRUE(profiled.metadata.icc.empty());
}

TEST_F(TiffTest, FloatSamplesAreRefusedWithTheirOwnReason) {
  TiffPage page;
  page.samples = 1;
  page.bits = 32;
  page.photometric = PHOTOMETRIC_MINISBLACK;
  page.sampleFormat = SAMPLEFORMAT_IEEEFP;
  // Two pixels of one 32-bit sample each: 8 bytes.
  page.data.assign(8, 0);
  WriteTiff(Path("float.tif"), {page});
  (void)TakeFailureReason();
  // The reason is taken once and discarded before this load, so that a message from earlier work
  // is not mistaken for this one.
  EXPECT_FALSE(LoadTiff(Path("float.tif")).bitmap);
  EXPECT_EQ(TakeFailureReason(), "32-bit floating-point samples are not supported");
}

TEST_F(TiffTest, OtherPagesAreNamed) {
  TiffPage page;
  page.data = {1, 2, 3, 4, 5, 6};
  (void)TakeNotes();
  WriteTiff(Path("three.tif"), {page, page, page});
  ASSERT_TRUE(LoadTiff(Path("three.tif")).bitmap);
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{"only the first of 3 frames was turned"});
  WriteTiff(Path("one.tif"), {page});
  ASSERT_TRUE(LoadTiff(Path("one.tif")).bitmap);
  // The earlier note was taken after the three-page load, so an empty list here shows that a
  // single page adds none.
  EXPECT_TRUE(TakeNotes().empty());
}


// The 16-bit words B, G, R (, A) of pixel x of the top row.
std::vector<std::uint16_t> TopWords(const Bitmap& bitmap, int x) {
  // One word per channel, so this suits only bitmaps with 16-bit channels.
  std::vector<std::uint16_t> words(bitmap.format.channels);
  // Rows are counted from the bottom here, which makes height - 1 the top one. Copying bytes
  // avoids reading words through a pointer that may not be aligned for them.
  std::memcpy(words.data(), bitmap.RowFromBottom(bitmap.height - 1) + x * bitmap.format.BytesPerPixel(), 2 * words.size());
  return words;
}

// Suits only tags holding a single 16-bit value, because libtiff writes through the pointer in the
// tag's own type. A tag absent from the file gives its TIFF default where it has one; a file that
// does not open gives 0.
std::uint16_t TagOf(const std::string& path, ttag_t tag) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return 0;
  std::uint16_t value = 0;
  TIFFGetFieldDefaulted(tif, tag, &value);
  TIFFClose(tif);
  return value;
}

// 16-bit RGB, RGBA (straight and associated) and grey (+ alpha) keep every bit, grey says it
// is grey, and a save writes the same depth and photometric back.
TEST_F(TiffTest, SixteenBitPagesKeepEveryBitAndStayGrey) {
  struct DeepCase {
    const char* name;
    std::uint16_t samples, photometric;
    std::vector<std::uint16_t> extra;
    std::vector<std::uint16_t> words;   // two pixels as stored
    std::vector<std::uint16_t> second;  // B, G, R (, A) of the second pixel as read
  };
  // The first pixel is all zero, so the tests look at the second, which also shows a wrong pixel
  // step. For the associated case, 0x4000 * 65535 / 0x8000 = 32767.5, rounded up to 0x8000.
  const DeepCase cases[] = {
      {"rgb", 3, PHOTOMETRIC_RGB, {}, {0, 0, 0, 0x1234, 0xABCD, 0x0001}, {0x0001, 0xABCD, 0x1234}},
      {"rgba", 4, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA}, {0, 0, 0, 0, 0x1234, 0xABCD, 0x0001, 0x8001},
       {0x0001, 0xABCD, 0x1234, 0x8001}},
      // Associated alpha is divided out, rounded: 0x4000 at alpha 0x8000 is 0x8000 straight.
      {"associated", 4, PHOTOMETRIC_RGB, {EXTRASAMPLE_ASSOCALPHA}, {0, 0, 0, 0, 0x4000, 0x2000, 0x0000, 0x8000},
       {0x0000, 0x4000, 0x8000, 0x8000}},
      {"grey", 1, PHOTOMETRIC_MINISBLACK, {}, {0, 0xFEFF}, {0xFEFF, 0xFEFF, 0xFEFF}},
      {"greyAlpha", 2, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNASSALPHA}, {0, 0, 0x0102, 0x7FFF},
       {0x0102, 0x0102, 0x0102, 0x7FFF}},
  };
  for (const DeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiffPage page;
    page.samples = c.samples;
    page.bits = 16;
    page.photometric = c.photometric;
    page.extraSamples = c.extra;
    page.writeExtraSamples = !c.extra.empty();
    // Two bytes per word: the six words of the rgb case make 12 bytes.
    page.data.resize(2 * c.words.size());
    std::memcpy(page.data.data(), c.words.data(), page.data.size());
    WriteTiff(Path("d.tif"), {page});
    LoadedPicture loaded = LoadTiff(Path("d.tif"));
    ASSERT_TRUE(loaded.bitmap);
    // Grey pages are widened to three equal colour channels, so the format depends only on whether
    // there is alpha.
    EXPECT_EQ(loaded.bitmap->format, c.extra.empty() ? kBgr16 : kBgra16);
    EXPECT_EQ(loaded.grey, c.photometric == PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(TopWords(*loaded.bitmap, 1), c.second);

    SaveOptions options;
    // The loaded pixels are in a colour format even for a grey page, so the flag has to be handed
    // on for the save to write one grey sample again.
    options.grey = loaded.grey;
    ASSERT_TRUE(SaveBitmap(SaveTiff, Path("again.tif"), *loaded.bitmap, options));
    EXPECT_EQ(TagOf(Path("again.tif"), TIFFTAG_BITSPERSAMPLE), 16);
    EXPECT_EQ(TagOf(Path("again.tif"), TIFFTAG_PHOTOMETRIC), c.photometric);
    EXPECT_EQ(TagOf(Path("again.tif"), TIFFTAG_SAMPLESPERPIXEL), c.samples);
    // Loads our own file once more: the second pixel must match the first reading, including the
    // associated case, whose colours are straight by now.
    LoadedPicture back = LoadTiff(Path("again.tif"));
    ASSERT_TRUE(back.bitmap);
    EXPECT_EQ(TopWords(*back.bitmap, 1), c.second);
  }
}

}  // namespace
