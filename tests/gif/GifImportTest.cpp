#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "GifTestSupport.h"
#include "gif/Gif.h"
#include "platform/Diagnostics.h"
#include "tests/support/PixelAt.h"

using namespace giftest;

namespace {

// Put into the out-parameter before a load, so a test can tell a stored result from one the loader
// left alone.
constexpr ColorRef kUntouched = 0x5A5A5A5A;

// Sets the interlace bit of a file our writer made (its one image descriptor).
Bytes Interlaced(Bytes file) {
  // The low three bits of byte 10 hold n for a table of 2^(n+1) entries of three bytes, so n = 1
  // gives 3 << 2 = 12 bytes.
  const std::size_t table = 3u << ((file[10] & 7) + 1);
  // The signature takes 6 bytes and the screen descriptor 7, so the table starts at 13. A graphic
  // control extension, if there is one, puts 8 more bytes before the image descriptor.
  std::size_t at = 13 + table;
  if (file[at] == 0x21) at += 8;
  // The flags are the last of the descriptor's 10 bytes. The row data stays as it was, so a reader
  // now takes file row k as the k-th row of the interlace order.
  file[at + 9] |= 0x40;
  return file;
}

class GifImportTest : public GifFileTest {};

TEST_F(GifImportTest, OpaquePictureIsTopDownWithFullAlpha) {
  Picture p{3, 2, 3, {0xFF0000, 0x0000FF, 0x102030}, -1, {0, 1, 2, 2, 1, 0}};
  ColorRef transparent = kUntouched;
  BitmapPtr b = Load(Write(p), &transparent);
  ASSERT_TRUE(b);
  EXPECT_EQ(transparent, kNoColor);
  EXPECT_EQ(b->BitsPerPixel(), 32);
  EXPECT_TRUE(b->topDown);
  EXPECT_EQ(b->stride, 12u);
  // The first bytes in memory are the top-left pixel.
  const std::vector<Bgra> colours = {{0, 0, 0xFF, 255}, {0xFF, 0, 0, 255}, {0x30, 0x20, 0x10, 255}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(*b, i % 3, i / 3, Rows::FromTop), colours[p.indices[i]]) << i;
}

// Palette entry 3, 0x112233, comes back as the ColorRef 0x00332211, with red in the low byte. Its
// pixels keep their colour and get alpha 0; the others get 0xFF.
TEST_F(GifImportTest, TransparentIndexGivesColorRefAndAlphaZero) {
  Picture p{2, 2, 5, {0, 0xFFFFFF, 0xABCDEF, 0x112233, 0x445566}, 3, {3, 1, 2, 3}};
  ColorRef transparent = kUntouched;
  BitmapPtr b = Load(Write(p), &transparent);
  ASSERT_TRUE(b);
  EXPECT_EQ(transparent, 0x00332211);
  EXPECT_EQ(PixelAt(*b, 0, 0, Rows::FromTop), (Bgra{0x33, 0x22, 0x11, 0x00}));
  EXPECT_EQ(PixelAt(*b, 1, 1, Rows::FromTop), (Bgra{0x33, 0x22, 0x11, 0x00}));
  EXPECT_EQ(PixelAt(*b, 1, 0, Rows::FromTop), (Bgra{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(PixelAt(*b, 0, 1, Rows::FromTop), (Bgra{0xEF, 0xCD, 0xAB, 0xFF}));
}

// The four passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. Height 10 gives 0 8,
// then 4, then 2 6, then the odd rows. The small heights cover passes without a row, such as the
// second at height 3.
TEST_F(GifImportTest, InterlacedRowsArriveInPassOrder) {
  struct Case {
    int height;
    std::vector<int> order;
  };
  const Case cases[] = {{1, {0}},
                        {2, {0, 1}},
                        {3, {0, 2, 1}},
                        {4, {0, 2, 1, 3}},
                        {5, {0, 4, 2, 1, 3}},
                        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
                        {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    // The k-th row in the file holds the index k: palette entry k is the grey k.
    Picture p{2, c.height, 32, {}, -1, {}};
    for (int i = 0; i < 32; ++i) p.palette.push_back(0x010101u * static_cast<std::uint32_t>(i));
    for (int k = 0; k < c.height; ++k) p.indices.insert(p.indices.end(), 2, static_cast<std::uint8_t>(k));
    ColorRef transparent = kUntouched;
    BitmapPtr b = Load(Interlaced(Write(p)), &transparent);
    ASSERT_TRUE(b);
    for (int k = 0; k < c.height; ++k) {
      // In a grey pixel the blue byte is the palette index, so the value found at picture row
      // order[k] names the file row it came from.
      EXPECT_EQ(PixelAt(*b, 0, c.order[k], Rows::FromTop)[0], k) << "file row " << k;
      EXPECT_EQ(PixelAt(*b, 1, c.order[k], Rows::FromTop)[0], k) << "file row " << k;
    }
  }
}

// Data that ends before the picture does leaves the picture cut to its whole rows, and says
// how many of how many were read; nothing is made up for the rest.
TEST_F(GifImportTest, MissingDataCutsThePictureToItsWholeRows) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> codes;  // four or seven pixels of index 1, then the end code
    std::int32_t rows;
  };
  const Case cases[] = {{"one row and a bit", {{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 4}}, 1},
                        {"two rows and a bit", {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder file;
    file.Signature("GIF89a").Screen(3, 3, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, 2);
    file.Image(3, 3).Data(2, SubBlocks(PackCodes(c.codes))).Trailer();
    (void)TakeShortRead();
    ColorRef transparent = kUntouched;
    BitmapPtr b = Load(file.bytes(), &transparent);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->height, c.rows);
    for (int i = 0; i < 3 * c.rows; ++i) EXPECT_EQ(PixelAt(*b, i % 3, i / 3, Rows::FromTop), (Bgra{0, 0, 0xFF, 255})) << i;
    const std::optional<ShortRead> read = TakeShortRead();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rowsRead, c.rows);
    EXPECT_EQ(read->rows, 3);
  }
}

TEST_F(GifImportTest, IndicesBeyondTheTables) {
  // Index 5 under a global table of 2: black. Under a local table of 2 over a global table of 8:
  // the global colour.
  const Bytes data = SubBlocks(PackCodes({{8, 4}, {0, 4}, {5, 4}, {1, 4}, {9, 4}}));
  // Entry 5, 0x00AA55, is the colour the local-table case must fall back to. The data asks for
  // indices 0, 5 and 1; these leave the next free code at 12, below 16, so the width stays at 4
  // bits.
  const std::vector<std::uint32_t> global8 = {1, 2, 3, 4, 5, 0x00AA55, 7, 8};
  struct Case {
    const char* name;
    Bytes file;
    Bgra pixel5;
  };
  const Case cases[] = {
      {"short global table", GifBuilder().Signature("GIF87a").Screen(3, 1, {0xFFFFFF, 0x808080}).Image(3, 1).Data(3, data).bytes(),
       {0, 0, 0, 255}},
      {"short local table", GifBuilder().Signature("GIF87a").Screen(3, 1, global8).Image(3, 1, false, {0xFFFFFF, 0x808080}).Data(3, data).bytes(),
       {0x55, 0xAA, 0x00, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorRef transparent = kUntouched;
    BitmapPtr b = Load(c.file, &transparent);
    ASSERT_TRUE(b);
    EXPECT_EQ(PixelAt(*b, 0, 0, Rows::FromTop), (Bgra{0xFF, 0xFF, 0xFF, 255}));
    EXPECT_EQ(PixelAt(*b, 1, 0, Rows::FromTop), c.pixel5);
    EXPECT_EQ(PixelAt(*b, 2, 0, Rows::FromTop), (Bgra{0x80, 0x80, 0x80, 255}));
  }
}

TEST_F(GifImportTest, AnimationLoadsItsFirstFrameAtItsOwnSize) {
  const Bytes frame1 = SubBlocks(PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {6, 4}, {5, 4}}));  // 1 x 6
  const Bytes frame2 = SubBlocks(PackCodes({{4, 3}, {2, 3}, {5, 3}}));
  // The second frame has another size, colour and transparent index, so anything taken from it
  // would show. Its graphic control follows the first image and must not affect the first frame.
  // The explicit length 3 keeps the zero bytes of the string.
  const Bytes file = GifBuilder()
                         .Signature("GIF89a")
                         .Screen(10, 10, {0, 0xFF0000, 0x00FF00, 0x0000FF})
                         .Extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)})
                         .GraphicControl(false, 0)
                         .Image(3, 2, false, {}, 4, 5)
                         .Data(2, frame1)
                         .GraphicControl(true, 1)
                         .Image(20, 20)
                         .Data(2, frame2)
                         .Trailer()
                         .bytes();
  ColorRef transparent = kUntouched;
  BitmapPtr b = Load(file, &transparent);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(transparent, kNoColor);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(*b, i % 3, i / 3, Rows::FromTop), (Bgra{0, 0, 0xFF, 255})) << i;
}

TEST_F(GifImportTest, RefusedFilesLeaveTheColorUntouched) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Bytes data = SubBlocks(PackCodes({{4, 3}, {5, 3}}));
  // The zero-width file names a valid transparent index before its bad size, so a colour stored
  // too early would be noticed. 65535 x 65535 pixels at 4 bytes each come to about 17 GB. The last
  // file holds 6 of the descriptor's 10 bytes.
  const Case cases[] = {
      {"not a GIF", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty file", {}},
      {"no image", GifBuilder().Signature("GIF89a").Screen(2, 2, {0, 1}).Trailer().bytes()},
      {"zero width", GifBuilder().Signature("GIF89a").Screen(2, 2, {0, 1}).GraphicControl(true, 1).Image(0, 2).Data(2, data).bytes()},
      {"zero height", GifBuilder().Signature("GIF89a").Screen(2, 2, {0, 1}).Image(2, 0).Data(2, data).bytes()},
      {"too large to allocate", GifBuilder().Signature("GIF89a").Screen(1, 1, {0, 1}).Image(65535, 65535).Data(2, data).bytes()},
      {"cut inside the descriptor", GifBuilder().Signature("GIF89a").Screen(2, 2, {0, 1}).Raw({0x2C, 0, 0, 0, 0, 2}).bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorRef transparent = kUntouched;
    EXPECT_EQ(Load(c.file, &transparent), nullptr);
    EXPECT_EQ(transparent, kUntouched);
  }
  ColorRef transparent = kUntouched;
  EXPECT_EQ(LoadGif(Path("missing.gif"), &transparent), nullptr);
  EXPECT_EQ(transparent, kUntouched);
}

// An interlaced file cut in its early passes has no whole rows from the top (the odd rows come
// last): refused, with the count of rows read, and without touching the rest of the picture.
TEST(GifDamagedFileTest, TruncatedInterlacedFileWithoutWholeTopRowsIsRefused) {
  const std::string dir = std::string(SPINDRA_TEST_DATA) + "/gif/";
  ColorRef transparent = 0;
  (void)TakeShortRead();
  ASSERT_TRUE(LoadGif(dir + "hippopotamus.interlaced.gif", &transparent));
  EXPECT_FALSE(TakeShortRead());
  EXPECT_EQ(LoadGif(dir + "hippopotamus.interlaced.truncated.gif", &transparent), nullptr);
  const std::optional<ShortRead> read = TakeShortRead();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rowsRead, 0);
  EXPECT_EQ(read->rows, 28);
}

TEST(GifDamagedFileTest, MinimumCodeSizeZeroIsRefused) {
  // A fuzzed file (it also holds codes beyond the table) whose image declares code size 0.
  ColorRef transparent = 0x01020304;
  EXPECT_EQ(LoadGif(std::string(SPINDRA_TEST_DATA) + "/gif/issue-117-out-of-range.gif", &transparent), nullptr);
  EXPECT_EQ(transparent, 0x01020304u);
}

// An animation opens at its first frame and says how many there were; a long image (its data
// ending right at a sub-block's end, or before) counts the same.
TEST_F(GifImportTest, FurtherFramesAreCountedAndNamed) {
  for (const Picture& p : {WorkedExample(-1), RandomPicture(40, 30, 200, 7)}) {
    const Bytes one = Write(p);
    const std::size_t table = 3u << ((one[10] & 7) + 1);
    std::size_t at = 13 + table;
    if (one[at] == 0x21) at += 8;
    // The image block (descriptor and data) given twice more before the trailer.
    const Bytes image(one.begin() + static_cast<std::ptrdiff_t>(at), one.end() - 1);
    Bytes three(one.begin(), one.end() - 1);
    for (int i = 0; i < 2; ++i) three.insert(three.end(), image.begin(), image.end());
    three.push_back(0x3B);
    (void)TakeNotes();
    ColorRef transparent = kUntouched;
    ASSERT_TRUE(Load(three, &transparent));
    EXPECT_EQ(TakeNotes(), std::vector<std::string>{"only the first of 3 frames was turned"});
    ASSERT_TRUE(Load(one, &transparent));
    EXPECT_TRUE(TakeNotes().empty());
  }
}

}  // namespace
