// The TIFF writer compresses its strips on several threads with libtiff's own encoder. The
// file must be byte for byte the one libtiff's scanline writer makes with the same tags.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include "JpegPngTiffFixtures.h"
#include "formats/CodecThreads.h"
#include "formats/Tiff.h"
#include "formats/WritableBitmap.h"

namespace {

using namespace formats_test;

// The writer as it was: every row through TIFFWriteScanline, on one thread.
std::string ScanlineFile(const std::string& path, const Bitmap& bitmap, bool alpha, float dpi) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  const int samples = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(bitmap.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(bitmap.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (dpi > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi));
  }
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "morvane's software");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width) * samples);
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (alpha)
      ConvertRowTo32(bitmap, MemoryRowFromTop(bitmap, y), row.data());
    else
      ConvertRowTo24(bitmap, MemoryRowFromTop(bitmap, y), row.data());
    for (std::size_t i = 0; i < row.size(); i += static_cast<std::size_t>(samples)) std::swap(row[i], row[i + 2]);
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
  return ReadBytes(path);
}

BitmapPtr GrainyBitmap(int width, int height, int bits, bool opaque) {
  BitmapPtr bitmap = CreateBitmap(width, height, bits);
  std::mt19937 random(3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->MemoryRow(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width) * (bits / 8); ++x)
      row[x] = static_cast<std::uint8_t>(x / 5 + y + random() % 4);
    if (bits == 32 && opaque)
      for (int x = 0; x < width; ++x) row[4 * x + 3] = 255;
  }
  return bitmap;
}

class TiffParallel : public ScratchDir {};

TEST_F(TiffParallel, FileEqualsTheScanlineWritersOnAnyThreadCount) {
  struct Case {
    int width, height, bits;
    bool opaque;
    float dpi;
  };
  // Several bands of strips (a band holds a megabyte of rows), one band, one pixel; with
  // alpha, opaque 32 bits (written as RGB) and 24 bits.
  const Case cases[] = {{700, 1300, 32, false, 300}, {700, 1300, 32, true, 0}, {513, 901, 24, true, 96},
                        {1, 1, 24, true, 0}, {33, 7, 32, false, 0}};
  for (const Case& c : cases) {
    BitmapPtr bitmap = GrainyBitmap(c.width, c.height, c.bits, c.opaque);
    const std::string expected = ScanlineFile(Path("scanline.tif"), *bitmap, !c.opaque, c.dpi);
    ASSERT_FALSE(expected.empty());
    for (int threads : {1, 4}) {
      SetCodecThreadCount(threads);
      ASSERT_EQ(SaveTiff(Path("ours.tif"), *bitmap, c.dpi), 1);
      EXPECT_TRUE(ReadBytes(Path("ours.tif")) == expected)
          << c.width << "x" << c.height << "x" << c.bits << " on " << threads << " threads";
    }
  }
  SetCodecThreadCount(0);
}

}  // namespace
