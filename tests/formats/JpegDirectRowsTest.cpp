// The JPEG writer hands 24- and 32-bit rows to the library where they lie. The alpha byte of
// a 32-bit row is skipped, never blended: the file equals the one of the same picture in 24
// bits, whatever the row order or padding. With a backdrop the rows are laid over its colour as
// they are written, giving the file of the whole composite.

#include <gtest/gtest.h>

#include <random>

#include "JpegPngTiffFixtures.h"
#include "formats/Jpeg.h"
#include "imaging/BitmapOps.h"

namespace {

using namespace formats_test;

class JpegDirectRows : public ScratchDir {};

TEST_F(JpegDirectRows, ThirtyTwoBitFileEqualsTheTwentyFourBitOne) {
  for (bool topDown : {false, true}) {
    for (int width : {1, 17, 203}) {
      BitmapPtr wide = CreateBitmap(width, 37, 32, PixelBuffer::Init::Zeroed, topDown);
      std::mt19937 random(5);
      for (std::size_t i = 0; i < wide->pixels.size(); ++i) wide->pixels.data()[i] = static_cast<std::uint8_t>(random());
      BitmapPtr narrow = CreateBitmap(width, 37, 24, PixelBuffer::Init::Zeroed, topDown);
      for (std::int32_t y = 0; y < 37; ++y) ConvertRowTo24(*wide, y, narrow->MemoryRow(y));
      // Padding bytes of the 24-bit rows hold junk that must not reach the file.
      for (std::int32_t y = 0; y < 37; ++y)
        for (std::size_t x = 3 * static_cast<std::size_t>(width); x < narrow->stride; ++x) narrow->MemoryRow(y)[x] = 0xA5;
      for (int progressive : {0, 1}) {
        SaveOptions options;
        options.dpi = 72;
        options.jpegQuality = 90;
        options.jpegProgressive = progressive != 0;
        ASSERT_TRUE(SaveBitmap(SaveJpeg, Path("32.jpg"), *wide, options));
        ASSERT_TRUE(SaveBitmap(SaveJpeg, Path("24.jpg"), *narrow, options));
        EXPECT_TRUE(ReadBytes(Path("32.jpg")) == ReadBytes(Path("24.jpg"))) << width << (topDown ? " top-down" : "");
        BitmapPtr loaded = LoadJpeg(Path("32.jpg")).bitmap;
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->width, width);
      }
    }
  }
}

TEST_F(JpegDirectRows, BackdropGivesTheFileOfTheWholeComposite) {
  for (bool topDown : {false, true}) {
    for (int width : {1, 40, 203}) {  // 40: a whole number of vector blocks
      BitmapPtr picture = CreateBitmap(width, 37, 32, PixelBuffer::Init::Zeroed, topDown);
      std::mt19937 random(9);
      for (std::size_t i = 0; i < picture->pixels.size(); ++i) picture->pixels.data()[i] = static_cast<std::uint8_t>(random());
      // Whole rows of each kind of alpha: clear, opaque and between.
      for (std::int32_t x = 0; x < width; ++x) {
        picture->MemoryRow(0)[4 * x + 3] = 0;
        picture->MemoryRow(1)[4 * x + 3] = 255;
      }
      for (ColorRef colour : {kWhite, ColorRef{0x00996633}}) {
        BitmapPtr composite = CreateBackgroundBitmap(width, 37, colour);
        ASSERT_TRUE(composite && AlphaBlendOnto(*composite, *picture));
        SaveOptions options;
        options.jpegQuality = 95;
        ASSERT_TRUE(SaveBitmap(SaveJpeg, Path("whole.jpg"), *composite, options));
        options.backdrop = colour;
        ASSERT_TRUE(SaveBitmap(SaveJpeg, Path("rows.jpg"), *picture, options));
        EXPECT_TRUE(ReadBytes(Path("rows.jpg")) == ReadBytes(Path("whole.jpg"))) << width << (topDown ? " top-down" : "");
      }
    }
  }
}

}  // namespace
