// The BMP layout decoder on header areas and pixel blocks built in memory: every depth and
// header kind, alpha, refusals, and RLE streams, sound and damaged.

#include "platform/BmpLayout.h"
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BmpFixtures.h"

namespace bmp_test {
namespace {

// Builds BMP header areas and pixel blocks in memory, decodes them through Decode, and compares
// the outcome with literal values. Most tests walk a table of named cases under SCOPED_TRACE, so a
// failure names its case. Pictures are normally compared as 32-bit words, bottom row first,
// whatever order the decoder kept the rows in; the RLE tests compare palette indices instead,
// because their colour table is all zero. Besides the returned image, a decode can leave a
// short-read record, which has to be emptied before a test relies on it.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// Opaque 32-bit words (0xAARRGGBB).
constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

// Takes the header area from the info header's size field onwards. The 14-byte file header is not
// part of it, so no bfSize or bfOffBits takes part in these tests.
BmpImagePtr Decode(const Bytes& header, const Bytes& pixels) {
  return DecodeBmpLayout(header, pixels);
}

// Rows given in storage order, each padded to 4 bytes.
Bytes Rows(const std::vector<Bytes>& rows) {
  Bytes out;
  // Taken by value because the padding resizes the row.
  for (Bytes row : rows) {
    // Rounds up to the next multiple of 4 with zero bytes: 9 bytes become 12, and 12 stay 12.
    row.resize((row.size() + 3) / 4 * 4, 0);
    Append(out, row);
  }
  return out;
}

// Masks set in info land inside the header only when info.size goes past 40. For a 40-byte header
// they must come in through after, which is also where a colour table goes.
Bytes Header(Info info, const Bytes& after = {}) {
  Bytes b = InfoHeader(info);
  Append(b, after);
  return b;
}

// Each word is stored low byte first, so 0x7C00 becomes the bytes 00 7C.
Bytes Words16(std::initializer_list<std::uint32_t> words) {
  Bytes b;
  for (std::uint32_t w : words) Put16(b, w);
  return b;
}

// Each mask takes 4 bytes, low byte first, so three masks make the 12-byte block that follows a
// 40-byte header.
Bytes Masks(std::initializer_list<std::uint32_t> masks) {
  Bytes b;
  for (std::uint32_t m : masks) Put32(b, m);
  return b;
}

struct DepthCase {
  std::string name;
  Bytes header;
  Bytes pixels;
  int bitsOut;
  // Red, green and blue masks the decoded image must report. They are 0 for plain 5-5-5 and also
  // for the 32-bit cases whose file does give masks: there the pixels are expected already in B,
  // G, R order.
  std::uint32_t masks[3];
  std::vector<std::uint32_t> expected;  // bottom row first
};

// A 3 x 2 picture in every layout: bottom row red, green, blue; top row white, red, green.
std::vector<DepthCase> DepthCases() {
  const std::vector<std::uint32_t> picture = {R, G, B, W, R, G};
  const Bytes rgbw = Table({kRed, kGreen, kBlue, kWhite});
  Bytes table16 = rgbw;
  // A 4-bit header with colorsUsed 0 means all 16 entries, so the table is filled up to 64 bytes
  // with black ones.
  table16.resize(16 * 4, 0);
  Bytes coreTable = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  coreTable.resize(16 * 3, 0);

  // The colour table follows the whole 108-byte header, not its first 40 bytes.
  Info v4{.width = 3, .height = 2, .bits = 8, .colorsUsed = 4, .size = 108};
  // A 52-byte header has room for three masks at offset 40. InfoHeader stops before the fourth,
  // which would end at byte 56.
  Info v2{.width = 3, .height = 2, .bits = 32, .compression = 3, .size = 52,
          .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0}};
  // Packed pixels start at the high bits of a byte. At 1 bit, 0x40 is 0, 1, 0, or red, green, red.
  // At 2 bits, 0x18 is 0, 1, 2 and 0xC4 is 3, 0, 1. At 4 bits, 0x01 0x20 is 0, 1, 2 with the last
  // nibble unused.
  return {
      {"1 bit", Header({.width = 3, .height = 2, .bits = 1, .colorsUsed = 2}, Table({kRed, kGreen})),
       Rows({{0x40}, {0xA0}}), 1, {}, {R, G, R, G, R, G}},
      {"2 bits", Header({.width = 3, .height = 2, .bits = 2, .colorsUsed = 4}, rgbw), Rows({{0x18}, {0xC4}}), 2, {},
       picture},
      {"4 bits, full table", Header({.width = 3, .height = 2, .bits = 4}, table16), Rows({{0x01, 0x20}, {0x30, 0x10}}),
       4, {}, picture},
      {"8 bits", Header({.width = 3, .height = 2, .bits = 8, .colorsUsed = 4}, rgbw), Rows({{0, 1, 2}, {3, 0, 1}}), 8,
       {}, picture},
      {"8 bits, indices past the table are black",
       Header({.width = 3, .height = 2, .bits = 8, .colorsUsed = 2}, Table({kRed, kGreen})),
       Rows({{0, 1, 2}, {3, 0, 200}}), 8, {}, {R, G, K, K, R, K}},
      {"8 bits, 108-byte header", Header(v4, rgbw), Rows({{0, 1, 2}, {3, 0, 1}}), 8, {}, picture},
      {"4 bits, 12-byte core header", [&] { Bytes h = CoreHeader(3, 2, 4); Append(h, coreTable); return h; }(),
       Rows({{0x01, 0x20}, {0x30, 0x10}}), 4, {}, picture},
      {"16 bits 5-5-5", Header({.width = 3, .height = 2, .bits = 16}),
       Rows({Words16({0x7C00, 0x03E0, 0x001F}), Words16({0x7FFF, 0x7C00, 0x03E0})}), 16, {0, 0, 0}, picture},
      {"16 bits 5-6-5 bit fields", Header({.width = 3, .height = 2, .bits = 16, .compression = 3},
                                          Masks({0xF800, 0x07E0, 0x001F})),
       Rows({Words16({0xF800, 0x07E0, 0x001F}), Words16({0xFFFF, 0xF800, 0x07E0})}), 16, {0xF800, 0x07E0, 0x001F},
       picture},
      {"24 bits", Header({.width = 3, .height = 2, .bits = 24}),
       Rows({{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 255, 0, 255, 0}}), 24, {}, picture},
      {"32 bits, fourth byte unused", Header({.width = 3, .height = 2, .bits = 32}),
       Rows({{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}}), 32, {},
       picture},
      {"32 bits, bit fields in R, G, B byte order",
       Header({.width = 3, .height = 2, .bits = 32, .compression = 3}, Masks({0x000000FF, 0x0000FF00, 0x00FF0000})),
       Rows({{255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9}, {255, 255, 255, 9, 255, 0, 0, 9, 0, 255, 0, 9}}), 32, {},
       picture},
      {"32 bits, bit fields in a 52-byte header", Header(v2),
       Rows({{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0}, {255, 255, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0}}), 32, {},
       picture},
  };
}

TEST(BmpLayoutTest, DecodesEveryDepthAndHeaderKind) {
  for (const DepthCase& c : DepthCases()) {
    SCOPED_TRACE(c.name);
    BmpImagePtr bitmap = Decode(c.header, c.pixels);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->bitsPerPixel, c.bitsOut);
    EXPECT_FALSE(bitmap->topDown);
    EXPECT_EQ(bitmap->stride, RowStride(3, c.bitsOut));
    EXPECT_EQ(bitmap->redMask, c.masks[0]);
    EXPECT_EQ(bitmap->greenMask, c.masks[1]);
    EXPECT_EQ(bitmap->blueMask, c.masks[2]);
    if (c.bitsOut <= 8) {
      // The table has an entry for every index the depth can express, even if the file declares
      // fewer. With 2 declared colours at 8 bits there are still 256 entries, so pixel index 200
      // finds a black one.
      EXPECT_EQ(bitmap->colorTable.size(), std::size_t{1} << c.bitsOut);
    }
    EXPECT_EQ(Pixels32(*bitmap), c.expected);
  }
}

TEST(BmpLayoutTest, NegativeHeightKeepsTopDownRows) {
  const Bytes header =
      Header({.width = 3, .height = -2, .bits = 8, .colorsUsed = 4}, Table({kRed, kGreen, kBlue, kWhite}));
  BmpImagePtr bitmap = Decode(header, Rows({{3, 0, 1}, {0, 1, 2}}));  // top row first
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(bitmap->topDown);
  EXPECT_EQ(bitmap->height, 2);
  // Rows stay in storage order, so memory row 0 is the top row, whose first index is 3.
  EXPECT_EQ(bitmap->MemoryRow(0)[0], 3);
  // Pixels32 turns the rows over for a top-down image, so the row stored second comes out first.
  EXPECT_EQ(Pixels32(*bitmap), (std::vector<std::uint32_t>{R, G, B, W, R, G}));
}

struct AlphaCase {
  std::string name;
  Bytes header;
  Bytes pixels;
  std::vector<std::uint32_t> expected;
};

TEST(BmpLayoutTest, AlphaOnlyWhereTheFileCarriesIt) {
  Info v4{.width = 2, .height = 1, .bits = 32, .compression = 3, .size = 108,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
  // Words of 4 bits each for alpha, red, green and blue. The bytes 21 83 form 0x8321: alpha 8, red
  // 3, green 2, blue 1. Each nibble is repeated to fill a byte, giving 0x88332211.
  Info v4Short{.width = 2, .height = 1, .bits = 16, .compression = 3, .size = 108,
               .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}};
  // Without masks, the fourth byte counts as alpha as soon as one pixel has a non-zero value
  // there; then a 0 beside it means transparent. If all are 0 the picture is opaque. With bit
  // fields the masks decide, so the values 7 and 9 are ignored when no alpha mask is given. Bytes
  // 10, 20, 30 are blue, green, red and read as 0x1E140A.
  const std::vector<AlphaCase> cases = {
      {"fourth byte 0 in every pixel: opaque", Header({.width = 2, .height = 1, .bits = 32}),
       {10, 20, 30, 0, 40, 50, 60, 0}, {0xFF1E140A, 0xFF3C3228}},
      {"fourth bytes with values: kept as alpha, 0 included", Header({.width = 2, .height = 1, .bits = 32}),
       {10, 20, 30, 0, 40, 50, 60, 128}, {0x001E140A, 0x803C3228}},
      {"bit fields without an alpha mask: opaque",
       Header({.width = 2, .height = 1, .bits = 32, .compression = 3}, Masks({0xFF0000, 0xFF00, 0xFF})),
       {10, 20, 30, 7, 40, 50, 60, 9}, {0xFF1E140A, 0xFF3C3228}},
      {"alpha mask of a version 4 header", Header(v4), {10, 20, 30, 0, 40, 50, 60, 128}, {0x001E140A, 0x803C3228}},
      {"alpha bit fields after a 40-byte header",
       Header({.width = 2, .height = 1, .bits = 32, .compression = 6},
              Masks({0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF})),
       {128, 30, 20, 10, 255, 60, 50, 40}, {0x801E140A, 0xFF3C3228}},
      {"16 bits 4-4-4-4 become 32 bits with alpha", Header(v4Short), {0x21, 0x83, 0xFF, 0x0F, 0, 0},
       {0x88332211, 0x00FFFFFF}},
  };
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmpImagePtr bitmap = Decode(c.header, Rows({c.pixels}));
    ASSERT_NE(bitmap, nullptr);
    // Holds for the 16-bit case too: a picture with alpha is widened to 32 bits.
    EXPECT_EQ(bitmap->bitsPerPixel, 32);
    EXPECT_EQ(Pixels32(*bitmap), c.expected);
  }
}

// A block cut short keeps the rows it holds whole, the first ones in the file's order, and
// says how many of how many it read; a whole block records nothing.
TEST(BmpLayoutTest, AShortBlockKeepsTheRowsItHoldsWhole) {
  const Bytes rows = Rows({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});  // 1 x 3, 24 bits: 4 bytes a row
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const Bytes header = Header({.width = 1, .height = topDown ? -3 : 3, .bits = 24});
    (void)TakeShortRead();
    BmpImagePtr whole = Decode(header, rows);
    ASSERT_NE(whole, nullptr);
    // The record was emptied just before this decode, so one left by an earlier decode cannot be
    // mistaken for its result.
    EXPECT_FALSE(TakeShortRead());
    // Leaves 9 of 12 bytes: two whole rows of 4 and one byte of the third, which is dropped.
    BmpImagePtr cut = Decode(header, Bytes(rows.begin(), rows.end() - 3));
    ASSERT_NE(cut, nullptr);
    // The height shrinks to the rows kept instead of staying 3 with blank rows.
    EXPECT_EQ(cut->height, 2);
    EXPECT_EQ(cut->topDown, topDown);
    // The rows stored first: the bottom two of a bottom-up file, the top two of a top-down one.
    EXPECT_EQ(cut->MemoryRow(0)[0], 1);
    EXPECT_EQ(cut->MemoryRow(1)[0], 2);
    const std::optional<ShortRead> read = TakeShortRead();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rowsRead, 2);
    EXPECT_EQ(read->rows, 3);
  }
}

struct RefusalCase {
  std::string name;
  Bytes header;
  Bytes pixels;
};

// Every case must give no image at all. Only a pixel block holding at least one whole row may be
// short; a header, mask block or colour table that is cut is refused.
TEST(BmpLayoutTest, RefusesWhatTheBlocksDoNotHoldOrTheLayoutDoesNotAllow) {
  // Two rows of 6 bytes padded to 8. These 16 bytes are enough for a 2 x 2 picture at up to 32
  // bits, so they are not the cause where a case changes only the header's other fields.
  const Bytes rows2x2 = Rows({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
  // Starts from a valid 2 x 2, 24-bit header and lets the case alter just the fields it is about,
  // so the refusal can be tied to them.
  auto with = [&](std::function<void(Info&)> change, const Bytes& after = {}) {
    Info info{.width = 2, .height = 2, .bits = 24};
    change(info);
    return Header(info, after);
  };
  Bytes cutInfo = with([](Info&) {});
  // The header still declares 40 bytes but only 39 are there.
  cutInfo.pop_back();
  Bytes cutCoreTable = CoreHeader(2, 2, 8);
  // Core headers carry no colour count, so 8 bits needs all 256 entries of 3 bytes, 768 in total;
  // this gives 765.
  cutCoreTable.resize(12 + 255 * 3, 0);
  const Bytes rgb = Masks({0xF800, 0x07E0, 0x001F});
  // The large sizes must be refused before their byte counts can overflow: 40000 x 40000 at 24
  // bits is 4.8 billion bytes, more than 32 bits hold. The smallest height has no positive
  // counterpart in 32 bits. The overlapping masks 0xF800 and 0x0FE0 share bit 0x0800. The RLE
  // cases use the stream 0, 1, a bare end-of-bitmap marker, so the header is what they test.
  const std::vector<RefusalCase> cases = {
      {"header area shorter than the info header", cutInfo, rows2x2},
      {"empty header area", {}, rows2x2},
      {"unknown header size 66", with([](Info& i) { i.size = 66; }), rows2x2},
      {"64-byte header", with([](Info& i) { i.size = 64; }), rows2x2},
      {"planes 2", with([](Info& i) { i.planes = 2; }), rows2x2},
      {"3 bits", with([](Info& i) { i.bits = 3; }), rows2x2},
      {"30000 bits", with([](Info& i) { i.bits = 30000; }), rows2x2},
      {"width 0", with([](Info& i) { i.width = 0; }), rows2x2},
      {"negative width", with([](Info& i) { i.width = -127; }), rows2x2},
      {"height 0", with([](Info& i) { i.height = 0; }), rows2x2},
      {"smallest height", with([](Info& i) { i.height = INT32_MIN; }), rows2x2},
      {"3,000,000 x 2,000,000", with([](Info& i) { i.width = 3000000; i.height = 2000000; }), rows2x2},
      {"40000 x 40000 from a few bytes", with([](Info& i) { i.width = 40000; i.height = 40000; }), rows2x2},
      {"core 65535 x 65535", CoreHeader(65535, 65535, 24), rows2x2},
      {"pixel block without one whole row", with([](Info&) {}), Bytes(rows2x2.begin(), rows2x2.begin() + 7)},
      {"no pixel block", with([](Info&) {}), {}},
      {"colour table shorter than declared",
       with([](Info& i) { i.bits = 8; i.colorsUsed = 4; }, Table({kRed, kGreen, kBlue})), rows2x2},
      {"default 256 entries, 16 present", with([](Info& i) { i.bits = 8; }, Bytes(64, 0)), rows2x2},
      {"absurd colour count", with([](Info& i) { i.bits = 8; i.colorsUsed = 305402420; }, Bytes(1000, 0)), rows2x2},
      {"core table of 255 entries", cutCoreTable, rows2x2},
      {"bit fields without their masks", with([](Info& i) { i.bits = 16; i.compression = 3; }), rows2x2},
      {"bit-field masks cut short",
       with([](Info& i) { i.bits = 16; i.compression = 3; }, Bytes(rgb.begin(), rgb.end() - 1)), rows2x2},
      {"overlapping masks", with([](Info& i) { i.bits = 16; i.compression = 3; }, Masks({0xF800, 0x0FE0, 0x1F})),
       rows2x2},
      {"mask with a gap", with([](Info& i) { i.bits = 16; i.compression = 3; }, Masks({0xF0F0, 0x0600, 0x0001})),
       rows2x2},
      {"mask outside 16 bits", with([](Info& i) { i.bits = 16; i.compression = 3; }, Masks({0x1F0000, 0x7E0, 0x1F})),
       rows2x2},
      {"all colour masks 0", with([](Info& i) { i.bits = 32; i.compression = 3; }, Masks({0, 0, 0})), rows2x2},
      {"24-bit bit fields", with([](Info& i) { i.compression = 3; }, Masks({0xFF0000, 0xFF00, 0xFF})), rows2x2},
      {"RLE8 top-down", with([](Info& i) { i.bits = 8; i.height = -2; i.compression = 1; }, Bytes(1024, 0)),
       {0, 1}},
      {"RLE8 at 4 bits", with([](Info& i) { i.bits = 4; i.compression = 1; }, Bytes(64, 0)), {0, 1}},
      {"RLE4 at 8 bits", with([](Info& i) { i.bits = 8; i.compression = 2; }, Bytes(1024, 0)), {0, 1}},
      {"embedded JPEG", with([](Info& i) { i.compression = 4; }), rows2x2},
      {"embedded PNG", with([](Info& i) { i.compression = 5; }), rows2x2},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.header, c.pixels), nullptr);
  }
}

// Palette indices, bottom row first.
std::vector<int> Indices(const BmpImage& bitmap) {
  std::vector<int> out;
  for (std::int32_t y = 0; y < bitmap.height; ++y)
    for (std::int32_t x = 0; x < bitmap.width; ++x) {
      const std::uint8_t* row = bitmap.RowFromBottom(y);
      // Handles 8 and 4 bits only. At 4 bits an even x is the high nibble and an odd x the low
      // one, so 0x12 gives 1, then 2.
      out.push_back(bitmap.bitsPerPixel == 8 ? row[x] : (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4);
    }
  return out;
}

struct RleCase {
  std::string name;
  Bytes stream;
  // Its length also fixes the height: at width 4, four values mean one row kept and twelve mean
  // all three.
  std::vector<int> expected;  // empty: refused
};

void CheckRle(int bits, std::int32_t width, const std::vector<RleCase>& cases) {
  // Sixteen entries of zero bytes are a valid table for both depths; the colours themselves are
  // never compared.
  const Bytes header = Header({.width = width, .height = 3, .bits = static_cast<std::uint16_t>(bits),
                               .compression = bits == 8 ? 1u : 2u, .colorsUsed = 16},
                              Bytes(64, 0));
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmpImagePtr bitmap = Decode(header, c.stream);
    if (c.expected.empty()) {
      EXPECT_EQ(bitmap, nullptr);
      // A refused stream has no image to inspect.
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->bitsPerPixel, bits);
    EXPECT_FALSE(bitmap->topDown);
    // Indices covers the image's own height, so a wrong number of rows fails here as well.
    EXPECT_EQ(Indices(*bitmap), c.expected);
  }
}

TEST(BmpLayoutTest, Rle8DecodesAndStopsSafelyAtDamage) {
  // In the first stream, 1 5 writes one 5; 0 3 copies 7, 8, 9 and skips a padding byte; 0 0 ends
  // the row; 4 1 fills the next; 0 2 1 0 moves one pixel right; 2 3 writes two 3s; 0 1 ends the
  // picture, so the last 4 4 is ignored. Clipped pixels are dropped, not wrapped, while their
  // bytes are still consumed. An end marker, or a move past the top, keeps all three rows with 0
  // in the gaps; running out of bytes keeps only the rows completed, and none means refusal.
  CheckRle(8, 4, {
      {"runs, absolute with padding, delta, end of line and of bitmap",
       {1, 5, 0, 3, 7, 8, 9, 0, 0, 0, 4, 1, 0, 0, 0, 2, 1, 0, 2, 3, 0, 1, 4, 4},
       {5, 7, 8, 9, 1, 1, 1, 1, 0, 3, 3, 0}},
      {"a run past the row's end is clipped", {9, 4, 0, 0, 1, 2, 0, 1}, {4, 4, 4, 4, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"an absolute run past the row's end is clipped", {0, 2, 2, 0, 0, 5, 1, 2, 3, 4, 5, 0, 1, 6, 0, 0, 1, 7, 0, 1},
       {0, 0, 1, 2, 7, 0, 0, 0, 0, 0, 0, 0}},
      {"a delta past the top ends the picture", {1, 6, 0, 2, 0, 5, 4, 9}, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a delta past the row's end is clipped", {0, 2, 200, 1, 1, 3, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"end of line past the last row", {0, 0, 0, 0, 0, 0, 0, 0, 4, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut inside an absolute run: no whole row", {2, 3, 0, 4, 1, 2}, {}},
      {"cut after an escape byte", {1, 1, 0}, {}},
      {"cut after a whole row: that row", {4, 1, 0, 0, 1, 2, 0}, {1, 1, 1, 1}},
      {"cut inside a delta", {1, 1, 0, 2, 1}, {}},
      {"no end-of-bitmap marker: the rows filled", {4, 2, 0, 0, 4, 3}, {2, 2, 2, 2, 3, 3, 3, 3}},
      {"an early end-of-bitmap marker leaves the rest at 0", {4, 2, 0, 1}, {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty stream", {}, {}},
      {"a lone byte", {4}, {}},
  });
}

TEST(BmpLayoutTest, Rle4DecodesNibblesAndStopsSafelyAtDamage) {
  // Run bytes alternate their nibbles: 5 0x12 writes 1, 2, 1, 2, 1. Absolute runs count pixels but
  // are padded to an even number of bytes: three pixels take 2 bytes and need none, five take 3
  // and one padding byte. Width 5 makes rows end in the middle of a byte. In the clipped absolute
  // run the position is 3, so A and B fit and C and D are dropped.
  CheckRle(4, 5, {
      {"alternating runs, even and odd absolute runs",
       {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 1},
       {1, 2, 1, 2, 1, 3, 4, 5, 0, 0, 6, 7, 8, 9, 10}},
      {"a run past the row's end is clipped", {9, 0x12, 0, 0, 1, 0xF0, 0, 1}, {1, 2, 1, 2, 1, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"an absolute run past the row's end is clipped", {0, 2, 3, 0, 0, 4, 0xAB, 0xCD, 0, 0, 1, 0xE0, 0, 1},
       {0, 0, 0, 10, 11, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut inside an absolute run", {2, 0x77, 0, 6, 0x12}, {}},
  });
}

}  // namespace
}  // namespace bmp_test
