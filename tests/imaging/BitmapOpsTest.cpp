// Backdrops, composites, opacity and copies.

#include "imaging/BitmapOps.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ImagingTestUtil.h"
#include "imaging/detail/BlendKernels.h"
#include "imaging/CpuFeatures.h"
#include "tests/support/PixelAt.h"

namespace {

// Checks backdrop and solid-colour creation, alpha compositing, the opacity test and copying by
// comparing stored bytes with values worked out in the tests. Compositing is done in place, so
// expected results come from constants, from the pixel's index or from a copy taken before the
// call. The parameterised tests run under a process-wide kernel switch, and BlendByte serves as
// their one-pixel reference for both settings. Random pictures use fixed seeds, so a failure
// repeats.
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kSilver = 0xFFC0C0C0;

// Runs a test body once with the vector kernels and once with the portable ones.
class BothKernels : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetVectorKernelsAllowed(GetParam()); }
  // The switch outlives the test, so vector kernels are allowed again here; otherwise a portable
  // run would carry over into whatever test comes next.
  void TearDown() override { SetVectorKernelsAllowed(true); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, BothKernels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Portable"; });

TEST(Checkerboard, TwentyByTen) {
  BitmapPtr b = CreateBackgroundBitmap(20, 10, kNoColor);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->BitsPerPixel(), 32);
  EXPECT_FALSE(b->topDown);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool firstSquares = (x < 8 || x >= 16);
      const bool lowRows = y < 8;
      // Squares are 8 pixels wide and the bottom-left one is white: (0,0) gives true == true,
      // white; (8,0) gives false == true, silver; (8,8) gives false == false, white again.
      EXPECT_EQ(Word(PixelAt(*b, x, y, Rows::FromBottom)), firstSquares == lowRows ? kWhite : kSilver) << x << "," << y;
    }
}

TEST(Checkerboard, AnchoredBottomLeftAtAnySize) {
  // Sizes that are not multiples of 8 cut the squares off at the right and top, which must not
  // shift the pattern from its bottom-left corner.
  for (auto [w, h] : {std::pair{1, 1}, {7, 9}, {37, 41}, {300, 2}}) {
    BitmapPtr b = CreateBackgroundBitmap(w, h, kNoColor);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(Word(PixelAt(*b, x, y, Rows::FromBottom)), ((x >> 3) & 1) == ((y >> 3) & 1) ? kWhite : kSilver)
            << x << "," << y;
  }
}

TEST(Backdrop, ColourIsTwentyFourBitSolid) {
  BitmapPtr b = CreateBackgroundBitmap(5, 3, 0x000000FF);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->BitsPerPixel(), 24);
  // Five pixels take 15 bytes, and rows are padded to a multiple of 4.
  EXPECT_EQ(b->stride, 16u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // The colour argument holds red in its lowest byte while pixels are stored blue first, so
      // 0x000000FF must appear as 00 00 FF.
      const std::uint8_t* p = b->RowFromBottom(y) + 3 * x;
      EXPECT_EQ(p[0], 0x00);
      EXPECT_EQ(p[1], 0x00);
      EXPECT_EQ(p[2], 0xFF);
    }
  BitmapPtr mixed = CreateBackgroundBitmap(2, 2, MakeColorRef(1, 2, 3));
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->RowFromBottom(1)[3], 3);  // blue first
  EXPECT_EQ(mixed->RowFromBottom(1)[5], 1);
  EXPECT_EQ(CreateBackgroundBitmap(0, 5, kNoColor), nullptr);
  EXPECT_EQ(CreateBackgroundBitmap(5, -1, 0), nullptr);
}

TEST(SolidBitmap, OpaqueColour) {
  BitmapPtr b = CreateSolidBitmap(3, 2, 0x000000FF);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->BitsPerPixel(), 32);
  const std::uint8_t want[] = {0x00, 0x00, 0xFF, 0xFF};
  // Three 4-byte pixels fill a row without padding, so the six pixels of both rows can be indexed
  // as one run.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(b->pixels.data() + 4 * i, want, 4), 0) << i;
  EXPECT_EQ(CreateSolidBitmap(0, 2, 0), nullptr);
}

BitmapPtr OnePixel32(std::uint32_t word) {
  BitmapPtr b = CreateBitmap(1, 1, 32);
  SetPixel(*b, 0, 0, word);
  return b;
}

TEST_P(BothKernels, CompositeKnownValues) {
  struct Case { std::uint32_t destination, source, result; };
  const Case cases[] = {
      {0xFF102030, 0x00ABCDEF, 0xFF102030},  // alpha 0 changes nothing
      {0x80102030, 0xFFABCDEF, 0xFFABCDEF},  // alpha 255 copies
      {0xFFFFFFFF, 0x80000000, 0xBF7F7F7F},  // black at 128 onto white: 127; alpha 191
      {0xFF000000, 0x80FFFFFF, 0xBF808080},  // white at 128 onto black: 128
  };
  for (const Case& c : cases) {
    BitmapPtr d = OnePixel32(c.destination);
    EXPECT_EQ(AlphaBlendOnto(*d, *OnePixel32(c.source)), 1);
    EXPECT_EQ(Word(PixelAt(*d, 0, 0, Rows::FromBottom)), c.result) << std::hex << c.destination << " " << c.source;
  }
}

TEST(Composite, MultiplyForDivisionHoldsForEveryNumerator) {
  // A blend's weighted sum, s * a + d * (255 - a), is at most 255 * 255 = 65025, so this range
  // covers it.
  for (std::uint32_t x = 0; x <= 65535; ++x) ASSERT_EQ(DivideBy255ByMultiply(x), x / 255) << x;
}

// Every (destination, alpha) pair 16 times, each time with another source byte. Together with
// the test above, which covers every numerator of the division, this pins the kernels down.
TEST_P(BothKernels, CompositeEveryDestinationAndAlpha) {
  // 2^20 pixels fill 1024 x 1024: the low 8 bits of the index are alpha, the next 8 the
  // destination, and the top 4 give the 16 repeats.
  constexpr std::uint32_t kPixels = 1u << 20;
  const auto sourceByte = [](std::uint32_t n) { return static_cast<std::uint8_t>((n * 2654435761u) >> 24); };
  for (int depth : {32, 24}) {
    // At 1024 pixels a row is 3072 or 4096 bytes, both multiples of 4, so no padding breaks the
    // plain index n. The fill loop writes each byte, so the buffers can start uninitialized.
    BitmapPtr d = CreateBitmap(1024, 1024, depth, PixelBuffer::Init::Uninitialized);
    BitmapPtr s = CreateBitmap(1024, 1024, 32, PixelBuffer::Init::Uninitialized);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(s, nullptr);
    const int bytes = depth / 8;
    for (std::uint32_t n = 0; n < kPixels; ++n) {
      const std::uint32_t a = n & 0xFF, dv = (n >> 8) & 0xFF;
      std::memset(d->pixels.data() + std::size_t{n} * bytes, static_cast<int>(dv), bytes);
      const std::uint32_t word = sourceByte(n) * 0x010101u | (a << 24);
      std::memcpy(s->pixels.data() + std::size_t{n} * 4, &word, 4);
    }
    ASSERT_EQ(AlphaBlendOnto(*d, *s), 1);
    for (std::uint32_t n = 0; n < kPixels; ++n) {
      const std::uint32_t a = n & 0xFF, dv = (n >> 8) & 0xFF, sv = sourceByte(n);
      const std::uint8_t* p = d->pixels.data() + std::size_t{n} * bytes;
      const std::uint8_t colour = BlendByte(dv, sv, a);
      // At 32 bits the fill set the destination's alpha to dv as well, hence BlendByte(dv, a, a)
      // for the fourth byte.
      if (p[0] != colour || p[1] != colour || p[2] != colour || (bytes == 4 && p[3] != BlendByte(dv, a, a)))
        FAIL() << depth << " bits: destination " << dv << " source " << sv << " alpha " << a;
    }
  }
}

TEST_P(BothKernels, CompositeOntoTwentyFourBitsKeepsPadding) {
  std::mt19937 rng(8);
  for (int w : {5, 29}) {
    BitmapPtr d = MakeRandomBitmap(w, 4, 24, false, rng);
    BitmapPtr s = MakeRandomBitmap(w, 4, 32, false, rng);
    const std::size_t pad = d->stride - 3 * w;
    ASSERT_GT(pad, 0u);
    // Marks the padding with a known value, so that a kernel writing past a row's last pixel shows
    // up.
    for (int y = 0; y < 4; ++y) std::memset(d->MemoryRow(y) + 3 * w, 0xA5, pad);
    // The blend overwrites its destination, so the old bytes have to be kept to compute the
    // expected ones.
    BitmapPtr before = CopyBitmap(*d);
    ASSERT_EQ(AlphaBlendOnto(*d, *s), 1);
    for (int y = 0; y < 4; ++y) {
      for (std::size_t k = 0; k < pad; ++k) EXPECT_EQ(d->MemoryRow(y)[3 * w + k], 0xA5) << w << " row " << y;
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* sp = s->MemoryRow(y) + 4 * x;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(d->MemoryRow(y)[3 * x + c], BlendByte(before->MemoryRow(y)[3 * x + c], sp[c], sp[3])) << x << "," << y;
      }
    }
  }
}

TEST(Composite, UnsupportedPairsChangeNothing) {
  std::mt19937 rng(9);
  BitmapPtr d32 = MakeRandomBitmap(6, 3, 32, false, rng);
  BitmapPtr d24 = MakeRandomBitmap(6, 3, 24, false, rng);
  BitmapPtr s24 = MakeRandomBitmap(6, 3, 24, false, rng);
  BitmapPtr s32 = MakeRandomBitmap(6, 3, 32, false, rng);
  BitmapPtr small = MakeRandomBitmap(5, 3, 32, false, rng);
  BitmapPtr d32Before = CopyBitmap(*d32), d24Before = CopyBitmap(*d24);
  EXPECT_EQ(AlphaBlendOnto(*d32, *s24), 0);
  EXPECT_EQ(AlphaBlendOnto(*d24, *s24), 0);
  EXPECT_EQ(AlphaBlendOnto(*d32, *small), 0);  // a smaller source would be read past its end
  EXPECT_TRUE(SameBitmap(*d32, *d32Before));
  EXPECT_TRUE(SameBitmap(*d24, *d24Before));
}

TEST(Opacity, TwentyFourBitsAndAlphaBelowFull) {
  std::mt19937 rng(10);
  // The bytes are random, but 24-bit pixels have no alpha, so the picture counts as opaque.
  EXPECT_NE(IsFullyOpaque(*MakeRandomBitmap(4, 4, 24, false, rng)), 0);
  BitmapPtr b = CreateSolidBitmap(2000, 3, 0x123456);
  EXPECT_NE(IsFullyOpaque(*b), 0);
  SetPixel(*b, 1999, 2, 0xFE123456);  // the very last pixel
  EXPECT_EQ(IsFullyOpaque(*b), 0);
  // Makes the last pixel opaque again, so that the next check depends on the pixel inside the
  // bottom row alone.
  SetPixel(*b, 1999, 2, 0xFF123456);
  SetPixel(*b, 1030, 0, 0x00123456);
  EXPECT_EQ(IsFullyOpaque(*b), 0);
}

TEST(Copy, KeepsFormatAndRowOrderInItsOwnMemory) {
  std::mt19937 rng(11);
  for (int bpp : {24, 32}) {
    BitmapPtr b = MakeRandomBitmap(9, 5, bpp, true, rng);
    BitmapPtr c = CopyBitmap(*b);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(SameBitmap(*b, *c));
    EXPECT_EQ(c->stride, b->stride);
    EXPECT_NE(c->pixels.data(), b->pixels.data());
  }
  // A default-constructed bitmap has no picture to copy, and the copy reports that with null.
  Bitmap empty;
  EXPECT_EQ(CopyBitmap(empty), nullptr);
}

}  // namespace
