/*
 * Checks the memory layout of pictures and BMP images, the sizes and formats that are refused, and
 * the conversions between them. Most tests create a small image, write raw bytes through
 * `MemoryRow`, run one conversion or fill, and compare the result with bytes worked out by hand.
 * `MemoryRow` counts rows as they lie in memory, so row 0 is the bottom of the picture unless the
 * image was created top-down. Output pixels are in B, G, R order, with alpha as the fourth byte
 * where there is one.
 */
#include "platform/Bitmap.h"
#include "platform/BmpLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(RowStride, PadsToFourBytes) {
  struct Case { int width, bpp; size_t stride; };
  // The bits of a row are rounded up to whole bytes, then to a multiple of four: 33 pixels of 1
  // bit need 5 bytes and take 8, and 5 pixels of 24 bits need 15 and take 16.
  const Case cases[] = {{1, 1, 4}, {33, 1, 8}, {3, 24, 12}, {5, 24, 16}, {4, 24, 12},
                        {1, 32, 4}, {7, 4, 4}, {9, 4, 8}, {3, 16, 8}, {5, 2, 4}};
  for (const Case& c : cases) EXPECT_EQ(RowStride(c.width, c.bpp), c.stride) << c.width << "x" << c.bpp;
  EXPECT_EQ(RowStride(0, 24), 0u);
}

TEST(CreateBitmap, RefusesEmptyOddAndHugeSizes) {
  EXPECT_EQ(CreateBitmap(0, 5, 32), nullptr);
  EXPECT_EQ(CreateBitmap(5, -1, 32), nullptr);
  EXPECT_EQ(CreateBitmap(5, 5, 7), nullptr);
  // Either side alone would be acceptable; the product, about 16 GiB, is what must be refused.
  EXPECT_EQ(CreateBitmap(65535, 65535, 32), nullptr);
  // One row is already about 8 GiB, so a size computed in 32 bits would wrap and could look small
  // enough.
  EXPECT_EQ(CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 32), nullptr);
  auto b = CreateBitmap(3, 2, 24);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->stride, 12u);
  // The buffer size includes the padding: 9 bytes of pixels become a stride of 12, times two rows.
  EXPECT_EQ(b->pixels.size(), 24u);
  EXPECT_EQ(b->format, kBgr8);
  EXPECT_EQ(CreateBitmap(1, 1, kBgra8)->stride, 4u);
  // Palettes and packed words are BMP layouts (BmpImage), never a picture's format.
  EXPECT_EQ(CreateBitmap(2, 2, 4), nullptr);
  EXPECT_EQ(CreateBitmap(2, 2, 16), nullptr);
  EXPECT_EQ(CreateBitmap(2, 2, SampleFormat{3, 8, AlphaKind::Straight}), nullptr);
  EXPECT_EQ(CreateBmpImage(2, 2, 4)->colorTable.size(), 16u);
}

TEST(CreateBitmap, LargeBlocksAreZeroed) {
  auto b = CreateBitmap(1024, 1024, 32);
  ASSERT_NE(b, nullptr);
  // A step just under 4096 touches every 4 KiB stretch of the block at a shifting offset, without
  // testing all four million bytes.
  for (size_t i = 0; i < b->pixels.size(); i += 4093) ASSERT_EQ(b->pixels.data()[i], 0);
}

TEST(ConvertBmpRowTo32, EveryDepth) {
  // 1 bit: indices 1,0,1 -> table entries
  auto b1 = CreateBmpImage(3, 1, 1);
  // Table entries read 0x00RRGGBB, so 0x00112233 comes out as the bytes 33 22 11.
  b1->colorTable = {0x00112233, 0x00AABBCC};
  // The highest bit is the leftmost pixel.
  b1->MemoryRow(0)[0] = 0b10100000;
  uint8_t out[16];
  ConvertBmpRowTo32(*b1, 0, out);
  const uint8_t want1[] = {0xCC, 0xBB, 0xAA, 255, 0x33, 0x22, 0x11, 255, 0xCC, 0xBB, 0xAA, 255};
  EXPECT_EQ(std::memcmp(out, want1, 12), 0);

  // 4 bit, second nibble, and an index past the table reads black
  auto b4 = CreateBmpImage(2, 1, 4);
  b4->colorTable.resize(2);
  b4->colorTable[1] = 0x00010203;
  // The high nibble, 1, is the left pixel; the low nibble, 15, lies past the two entries left in
  // the table.
  b4->MemoryRow(0)[0] = 0x1F;
  ConvertBmpRowTo32(*b4, 0, out);
  const uint8_t want4[] = {3, 2, 1, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(out, want4, 8), 0);

  // 16 bit 5-5-5: full red; and 5-6-5 masks: full green
  auto b16 = CreateBmpImage(1, 1, 16);
  b16->MemoryRow(0)[0] = 0x00;
  // The bytes form the little-endian word 0x7C00, all five red bits set; 31 must scale to 255, not
  // stop at 248.
  b16->MemoryRow(0)[1] = 0x7C;
  ConvertBmpRowTo32(*b16, 0, out);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[1], 0);
  // Under 5-5-5 the word 0x07E0 would also set the lowest red bit, so the zero expected in
  // `out[2]` shows that the masks are used.
  b16->redMask = 0xF800; b16->greenMask = 0x07E0; b16->blueMask = 0x001F;
  b16->MemoryRow(0)[0] = 0xE0;
  b16->MemoryRow(0)[1] = 0x07;
  ConvertBmpRowTo32(*b16, 0, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 0);

  // 24 bit gains alpha 255; 32 bit keeps its fourth byte, in the file's layout and as a picture
  auto i24 = CreateBmpImage(1, 1, 24);
  i24->MemoryRow(0)[0] = 9;
  ConvertBmpRowTo32(*i24, 0, out);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[3], 255);
  auto b24 = CreateBitmap(1, 1, kBgr8);
  b24->MemoryRow(0)[0] = 9;
  ConvertRowTo32(*b24, 0, out);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[3], 255);
  auto b32 = CreateBitmap(1, 1, kBgra8);
  b32->MemoryRow(0)[3] = 7;
  ConvertRowTo32(*b32, 0, out);
  EXPECT_EQ(out[3], 7);
}

TEST(PictureFromBmp, EightBitDepthsKeepTheirMemoryOthersBecomeBgr) {
  auto i32 = CreateBmpImage(2, 1, 32, PixelBuffer::Init::Zeroed, /*topDown=*/true);
  // Noted before the move, so that the comparison below can tell a buffer handed over from one
  // copied.
  const std::uint8_t* memory = i32->pixels.data();
  BitmapPtr p32 = PictureFromBmp(std::move(i32));
  ASSERT_NE(p32, nullptr);
  EXPECT_EQ(p32->format, kBgra8);
  EXPECT_TRUE(p32->topDown);
  EXPECT_EQ(p32->pixels.data(), memory);

  auto i4 = CreateBmpImage(3, 2, 4);
  i4->colorTable[2] = 0x00A0B0C0;
  i4->MemoryRow(1)[0] = 0x02;  // top row: indices 0, 2, 0
  BitmapPtr p4 = PictureFromBmp(std::move(i4));
  ASSERT_NE(p4, nullptr);
  EXPECT_EQ(p4->format, kBgr8);
  const std::uint8_t top[] = {0, 0, 0, 0xC0, 0xB0, 0xA0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p4->MemoryRow(1), top, 9), 0);
}

TEST(ConvertTo32BottomUp, FlipsTopDownRows) {
  auto b = CreateBitmap(1, 2, 24, PixelBuffer::Init::Zeroed, /*topDown=*/true);
  // Output is bottom row first, so memory row 1 of this top-down source must land at offset 0 and
  // row 0 at offset 4.
  b->MemoryRow(0)[0] = 1;  // top row
  b->MemoryRow(1)[0] = 2;  // bottom row
  uint8_t out[8];
  ASSERT_TRUE(ConvertTo32BottomUp(*b, out));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[4], 1);
}

TEST(ConvertTo32BottomUp, RefusesABlockTooSmall) {
  auto b = CreateBitmap(3, 2, 24);
  ASSERT_TRUE(b);
  // One byte short of the 24 needed; the 0xAB filling shows that a refusal writes nothing at all.
  std::vector<std::uint8_t> out(3 * 2 * 4 - 1, 0xAB);
  EXPECT_FALSE(ConvertTo32BottomUp(*b, out));
  EXPECT_EQ(out, std::vector<std::uint8_t>(3 * 2 * 4 - 1, 0xAB));
  out.push_back(0xAB);
  EXPECT_TRUE(ConvertTo32BottomUp(*b, out));
}

TEST(FillSolid, LeavesAlphaZeroOn32BitsAndKeepsPadding) {
  auto b32 = CreateBitmap(2, 1, 32);
  // Fill colours read 0x00BBGGRR, the reverse of a BMP colour table: 0x000000FF is red and lands
  // in the third byte.
  ASSERT_TRUE(FillSolid(*b32, 0x000000FF));
  const uint8_t want[] = {0, 0, 0xFF, 0, 0, 0, 0xFF, 0};
  EXPECT_EQ(std::memcmp(b32->pixels.data(), want, 8), 0);
  auto b24 = CreateBitmap(1, 1, 24);
  ASSERT_TRUE(FillSolid(*b24, 0x00102030));
  const uint8_t want24[] = {0x10, 0x20, 0x30, 0};
  EXPECT_EQ(std::memcmp(b24->pixels.data(), want24, 4), 0);
  Bitmap none;
  EXPECT_FALSE(FillSolid(none, 0));
}

TEST(SixteenBitFormats, HaveTheirSizesAndRowsRoundToEightBits) {
  auto b = CreateBitmap(3, 1, 48);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->format, kBgr16);
  EXPECT_EQ(b->stride, 20u);  // 18 bytes, padded to 4
  ASSERT_NE(CreateBitmap(1, 1, kBgra16), nullptr);
  EXPECT_EQ(CreateBitmap(1, 1, kBgra16)->stride, 8u);

  // Every 16-bit level narrows to the nearest 8-bit one, and widening an 8-bit level then
  // narrowing it gives it back.
  for (int v = 0; v <= 65535; ++v)
    ASSERT_EQ(NarrowSample(static_cast<std::uint16_t>(v)), static_cast<int>(std::lround(v / 257.0))) << v;
  for (int v = 0; v <= 255; ++v) ASSERT_EQ(NarrowSample(WidenSample(static_cast<std::uint8_t>(v))), v);

  // B, G, R words of 128 (rounds down to 0), 129 (up to 1) and 65535; alpha 32896 = 128 x 257.
  auto a = CreateBitmap(2, 1, kBgra16);
  // In the second pixel 65406 / 257 is 254.498 and gives 254, while 65408 / 257 is 254.506 and
  // gives 255.
  const std::uint16_t words[] = {128, 129, 65535, 32896, 0, 1000, 65406, 65408};
  std::memcpy(a->MemoryRow(0), words, sizeof words);
  uint8_t out[8];
  ConvertRowTo32(*a, 0, out);
  const uint8_t want32[] = {0, 1, 255, 128, 0, 4, 254, 255};
  EXPECT_EQ(std::memcmp(out, want32, 8), 0);
  ConvertRowTo24(*a, 0, out);
  const uint8_t want24[] = {0, 1, 255, 0, 4, 254};
  EXPECT_EQ(std::memcmp(out, want24, 6), 0);
  auto opaque = CreateBitmap(1, 1, kBgr16);
  std::memcpy(opaque->MemoryRow(0), words, 6);
  // `out[3]` holds 0 from the 24-bit conversion above, so the 255 must be written by this call.
  ConvertRowTo32(*opaque, 0, out);
  EXPECT_EQ(out[3], 255);

  ASSERT_TRUE(FillSolid(*opaque, MakeColorRef(255, 1, 0)));
  std::uint16_t filled[3];
  std::memcpy(filled, opaque->MemoryRow(0), 6);
  EXPECT_EQ(filled[0], 0);
  EXPECT_EQ(filled[1], 257);
  EXPECT_EQ(filled[2], 65535);
}
