/*
 * Saves bitmaps with SaveGif into a temporary folder, then checks the file byte for byte or reads
 * it back through the project's own reader and compares palette and indices. Colours come in three
 * orders: pixel words are 0xAARRGGBB, a ColorRef is 0x00BBGGRR and palette entries are 0xRRGGBB.
 * Decoded indices run from the top row down, while most bitmaps here are bottom-up in memory, so
 * many comparisons flip the row. The last test turns to saves that must fail and checks that the
 * old target survives them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "GifTestSupport.h"
#include "PaletteReference.h"
#include "gif/Gif.h"
#include "platform/AtomicFile.h"

using namespace giftest;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// A bottom-up 32-bit bitmap from words 0xAARRGGBB given top row first.
BitmapPtr Bitmap32(int width, int height, const std::vector<std::uint32_t>& topFirst) {
  BitmapPtr b = CreateBitmap(width, height, 32);
  // Row 0 of the input lands in the highest row from the bottom, height - 1. The words are copied
  // raw, so on a little-endian machine kRed is stored as 00 00 FF FF: blue, green, red, alpha.
  for (int y = 0; y < height; ++y)
    std::memcpy(b->RowFromBottom(height - 1 - y), topFirst.data() + static_cast<std::size_t>(y) * width,
                static_cast<std::size_t>(width) * 4);
  return b;
}

// What our reader makes of a file: its palette and its indices, top row first.
struct Decoded {
  bool accepted = false;
  GifReader header{};
  Bytes indices;
};

Decoded DecodeFile(const Bytes& file) {
  MemoryReader reader(file);
  Decoded d;
  d.accepted = reader.ReadHeader();
  if (!d.accepted) return d;
  // The header is copied before Decode runs, so it holds the reader's state as ReadHeader left it.
  d.header = *reader.reader;
  const std::size_t pixels = static_cast<std::size_t>(d.header.width) * static_cast<std::size_t>(d.header.height);
  d.indices = reader.Decode();
  // Forces exactly width * height indices, padding with 0 or cutting, so that the tests can
  // address each pixel.
  d.indices.resize(pixels);
  return d;
}

class GifExportTest : public TempDirTest {
 protected:
  // Each call writes the same out.gif, so a second save in one test replaces the first; the
  // returned bytes are a separate copy.
  Bytes Save(const Bitmap& b, ColorRef transparent) {
    const std::string path = Path("out.gif");
    EXPECT_TRUE(SaveGif(path, b, transparent));
    return ReadBytes(path);
  }
};

TEST_F(GifExportTest, OpaqueThreeByTwoGivesTheFiftyByteFile) {
  BitmapPtr b = Bitmap32(3, 2, {kRed, kRed, kBlue, kRed, kRed, kRed});
  // The palette is red, blue, the white transparent entry, and black to fill up to four. The
  // extension names index 2 although no pixel uses it. The data 04 62 50 holds the codes 4, 0, 0,
  // 1 at 3 bits and 6, 0, 5 at 4 bits, where 6 stands for the pair 0 0.
  const Bytes expected = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x91, 0x00, 0x00,
                          0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                          0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00,
                          0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01,
                          0x02, 0x03, 0x04, 0x62, 0x50, 0x00, 0x3B};
  EXPECT_EQ(Save(*b, kNoColor), expected);
}

TEST_F(GifExportTest, TwentyFourBitPictureHasNoTransparency) {
  BitmapPtr b = CreateBitmap(5, 3, 24);  // rows of 15 bytes plus padding
  const std::uint32_t colours[3] = {0x102030, 0xC0B0A0, 0x00FF00};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      std::uint8_t* p = b->MemoryRow(y) + 3 * x;
      const std::uint32_t c = colours[(x + y) % 3];
      p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
    }
  // As a ColorRef 0x000000FF is red, hence the 0xFF0000 expected in entry 3, after the three
  // picture colours.
  const Bytes file = Save(*b, 0x000000FF);
  ASSERT_GT(file.size(), 6u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
  const Decoded d = DecodeFile(file);
  ASSERT_TRUE(d.accepted);
  EXPECT_EQ(d.header.transparentIndex, -1);
  // The transparent colour still fills the last entry.
  EXPECT_EQ(d.header.palette[3], 0xFF0000);
  // The pixels were set by memory row, bottom row first, so memory row y is decoded row 2 - y.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(static_cast<std::uint32_t>(d.header.palette[d.indices[(2 - y) * 5 + x]]), colours[(x + y) % 3]);
}

TEST_F(GifExportTest, AlphaDecidesTransparencyAndBlending) {
  // Alpha 0 takes the transparent entry whatever its colour; alpha 128 blends onto the
  // transparent colour (white by default) and maps like an opaque pixel.
  struct Case {
    const char* name;
    ColorRef transparent;
    std::uint32_t blended;  // 0xRRGGBB of black at alpha 128 over it
    std::uint32_t entry;    // the last palette entry
  };
  // Black adds nothing at alpha 128, which leaves (255 - 128) * 255 / 255 = 127, or 0x7F, in each
  // channel where the transparent colour is 255.
  const Case cases[] = {{"none given: white", kNoColor, 0x7F7F7F, 0xFFFFFF},
                        {"blue given", 0x00FF0000, 0x00007F, 0x0000FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapPtr b = Bitmap32(3, 1, {0x00FF0000, 0x80000000, 0xFF00FF00});
    const Decoded d = DecodeFile(Save(*b, c.transparent));
    ASSERT_TRUE(d.accepted);
    ASSERT_EQ(d.header.transparentIndex, 3);
    EXPECT_EQ(d.header.palette[3], c.entry);
    EXPECT_EQ(d.indices[0], 3);
    EXPECT_EQ(static_cast<std::uint32_t>(d.header.palette[d.indices[1]]), c.blended);
    EXPECT_EQ(static_cast<std::uint32_t>(d.header.palette[d.indices[2]]), 0x00FF00u);
  }
}

// A 16-bit picture with alpha keeps its transparency: it gives the file of its 8-bit levels.
TEST_F(GifExportTest, SixteenBitAlphaDecidesTransparencyToo) {
  BitmapPtr eight = Bitmap32(3, 1, {0x00FF0000, 0x80000000, 0xFF00FF00});
  BitmapPtr deep = CreateBitmap(3, 1, kBgra16);
  ASSERT_TRUE(eight && deep);
  // Three pixels of four channels make 12 samples; each 8-bit sample at byte i becomes a 16-bit
  // word at byte 2 * i.
  for (std::size_t i = 0; i < 12; ++i) {
    const std::uint16_t word = WidenSample(eight->MemoryRow(0)[i]);
    std::memcpy(deep->MemoryRow(0) + 2 * i, &word, 2);
  }
  const Decoded want = DecodeFile(Save(*eight, kNoColor));
  const Decoded got = DecodeFile(Save(*deep, kNoColor));
  ASSERT_TRUE(want.accepted && got.accepted);
  EXPECT_EQ(got.header.transparentIndex, want.header.transparentIndex);
  EXPECT_EQ(got.indices, want.indices);
  // Without this, two files that had both lost their transparency would still match: an index is
  // never -1.
  EXPECT_EQ(got.indices[0], got.header.transparentIndex);
}

TEST_F(GifExportTest, TopDownPictureKeepsItsOrientation) {
  BitmapPtr b = CreateBitmap(2, 2, 32, PixelBuffer::Init::Zeroed, /*topDown=*/true);
  const std::uint32_t words[4] = {kRed, 0x00000000, kBlue, kBlue};  // memory order: top row first
  std::memcpy(b->pixels.data(), words, sizeof words);
  const Decoded d = DecodeFile(Save(*b, kNoColor));
  ASSERT_TRUE(d.accepted);
  // The index is taken from the file, since the palette order is not what is tested. With the rows
  // flipped, this pixel would be red and the next check would fail.
  const int blue = d.indices[2];
  EXPECT_EQ(d.header.palette[blue], 0x0000FF);
  EXPECT_EQ(d.header.palette[d.indices[0]], 0xFF0000);
  EXPECT_EQ(d.indices[1], d.header.transparentIndex);
  EXPECT_EQ(d.indices[3], blue);
}

// The file's palette and indices are those of the literal reduction of the composited picture.
TEST_F(GifExportTest, FileMatchesTheLiteralReductionOfTheComposite) {
  std::mt19937 rng(42);
  const int width = 71, height = 53;
  std::vector<std::uint32_t> topFirst(static_cast<std::size_t>(width) * height);
  for (auto& w : topFirst) {
    // About one pixel in five is fully transparent, and a third of the others get a random alpha.
    // The fixed seed repeats the same picture on each run.
    const unsigned a = rng() % 5 == 0 ? 0u : (rng() % 3 == 0 ? rng() % 256 : 255u);
    // Three quarters of the colours come from a pool of 300, more than a palette can hold. The
    // largest, 299 * 0x3F17 = 4829149, stays below 2^24 and so never reaches the alpha bits.
    w = (a << 24) | (rng() % 4 == 0 ? rng() & 0xFFFFFF : (rng() % 300) * 0x3F17u);
  }
  BitmapPtr b = Bitmap32(width, height, topFirst);
  const ColorRef transparent = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  const Decoded d = DecodeFile(Save(*b, transparent));
  ASSERT_TRUE(d.accepted);

  // Composite in memory order (bottom row first), as the working bitmap holds it.
  const std::uint32_t t[3] = {0x33, 0x66, 0x99};  // blue, green, red
  std::vector<std::uint32_t> working, alpha;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t w = topFirst[static_cast<std::size_t>(y) * width + x];
      const std::uint32_t a = w >> 24;
      std::uint32_t out = 0;
      // Integer division rounds down; alpha 0 gives exactly the transparent colour and alpha 255
      // the pixel's own.
      for (int ch = 0; ch < 3; ++ch) out |= (((255 - a) * t[ch] + a * ((w >> (8 * ch)) & 0xFF)) / 255) << (8 * ch);
      working.push_back(out);
      alpha.push_back(w);
    }
  ReducedPalette expected;
  std::vector<std::uint8_t> indices(working.size());
  // 0x996633 is the same colour as the ColorRef 0x00336699, with red and blue swapped into palette
  // order.
  LiteralReducePalette(working.data(), alpha.data(), working.size(), 0x996633, &expected, indices.data());

  EXPECT_EQ(d.header.transparentIndex, expected.transparentIndex);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<std::uint32_t>(d.header.palette[i]), expected.colors[i]) << i;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(d.indices[static_cast<std::size_t>(y) * width + x],
                indices[static_cast<std::size_t>(height - 1 - y) * width + x])
          << x << "," << y;
}

TEST_F(GifExportTest, FailuresLeaveTheTargetAsItWas) {
  BitmapPtr picture = Bitmap32(64, 64, std::vector<std::uint32_t>(64 * 64, kRed));
  for (int i = 0; i < 64 * 64; i += 3) std::memcpy(picture->pixels.data() + 4 * i, &kBlue, 4);
  const std::string target = Path("keep.gif");
  WriteBytes(target, {'o', 'l', 'd'});

  for (std::size_t limit : {std::size_t{0}, std::size_t{20}, std::size_t{200}}) {
    SCOPED_TRACE(limit);
    SetWriteLimitForTesting(limit);
    EXPECT_FALSE(SaveGif(target, *picture, kNoColor));
    // The limit outlasts the call, so it is lifted before anything else is saved.
    SetWriteLimitForTesting(SIZE_MAX);
    EXPECT_EQ(ReadFile(target), "old");
    // Only keep.gif may remain; a temporary file left behind by the failed save would make the
    // count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }

  EXPECT_FALSE(SaveGif(Path("no-such-folder/out.gif"), *picture, kNoColor));
  // GIF stores the width in 16 bits, so 65535 is the largest that fits. The bitmap itself must
  // exist, so that the refusal comes from the save.
  BitmapPtr tooWide = CreateBitmap(65536, 1, 32);
  ASSERT_TRUE(tooWide);
  EXPECT_FALSE(SaveGif(target, *tooWide, kNoColor));
  EXPECT_FALSE(SaveGif(target, Bitmap{}, kNoColor));
  EXPECT_EQ(ReadFile(target), "old");
  // The same picture and target now succeed, which shows that the earlier refusals came from the
  // conditions set up for them.
  EXPECT_TRUE(SaveGif(target, *picture, kNoColor));
  EXPECT_NE(ReadFile(target), "old");
}

}  // namespace
