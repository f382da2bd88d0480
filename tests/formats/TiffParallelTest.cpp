// The TIFF writer compresses its strips on several threads with libtiff's own encoder. The
// file must be byte for byte the one libtiff's scanline writer makes with the same tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include "JpegPngTiffFixtures.h"
#include "platform/ThreadBudget.h"
#include "formats/Metadata.h"
#include "formats/Tiff.h"
#include "formats/detail/WritableBitmap.h"
#include "formats/detail/TiffStripReader.h"
#include <filesystem>

namespace {

using namespace formats_test;

// The writer as it was: every row through TIFFWriteScanline, on one thread.
std::string ScanlineFile(const std::string& path, const Bitmap& bitmap, bool alpha, float dpi) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  const int samples = alpha ? 4 : 3;
  // TIFFSetField takes variable arguments and cannot convert them, so the casts must give the
  // types libtiff expects for each tag.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(bitmap.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(bitmap.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  // One row to a strip, which the writer under test has to match for the files to be equal.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  if (samples == 4) {
    // The alpha is straight: the colours have not been multiplied by it.
    const std::uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
  }
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // Without a resolution the three tags are left out altogether; written as 0 they would change
  // the bytes of the file.
  if (dpi > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi));
  }
  // The text is part of the file, so it has to be the same as the one SaveTiff writes.
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "morvane's software");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width) * samples);
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (alpha)
      ConvertRowTo32(bitmap, MemoryRowFromTop(bitmap, y), row.data());
    else
      ConvertRowTo24(bitmap, MemoryRowFromTop(bitmap, y), row.data());
    // The converted rows are B, G, R and TIFF wants R, G, B. Stepping by the sample count leaves
    // the alpha where it is.
    for (std::size_t i = 0; i < row.size(); i += static_cast<std::size_t>(samples)) std::swap(row[i], row[i + 2]);
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  // Closing writes the directory, so the file is complete only after this.
  TIFFClose(tif);
  return ReadBytes(path);
}

// Makes a slow ramp with noise of 0 to 3 on top, so that LZW meets both repeats and changes. The
// fixed seed gives the same picture in every run. The ramp runs through the alpha bytes too,
// unless opaque sets them to 255.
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
    // The 24-bit cases are marked opaque as well, so this flag alone decides between three and
    // four samples.
    const std::string expected = ScanlineFile(Path("scanline.tif"), *bitmap, !c.opaque, c.dpi);
    ASSERT_FALSE(expected.empty());
    for (int threads : {1, 4}) {
      SetThreadBudget(threads);
      SaveOptions options;
      options.dpi = c.dpi;
      ASSERT_TRUE(SaveBitmap(SaveTiff, Path("ours.tif"), *bitmap, options));
      // Compared inside EXPECT_TRUE so that a failure does not print whole files.
      EXPECT_TRUE(ReadBytes(Path("ours.tif")) == expected)
          << c.width << "x" << c.height << "x" << c.bits << " on " << threads << " threads";
    }
  }
  // The thread budget outlasts the loop, so it is set back from the last count tried.
  SetThreadBudget(0);
}

// What the reader gave before it read strips side by side: the RGBA interface told to leave
// the samples as stored, colours swapped to B, G, R, associated alpha divided out, and 24 bits
// when every pixel is opaque.
BitmapPtr RgbaInterfaceRead(const std::string& path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return nullptr;
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  bool associated = false;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) == 1 && extras == 1) {
    // The kind is read before the tag is set again, because the array belongs to libtiff and
    // setting the tag replaces it.
    associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    // The RGBA interface multiplies colours by straight alpha; told that this has already been
    // done, it leaves the samples as they are.
    const std::uint16_t asStored = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &asStored);
  }
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  BitmapPtr raster = CreateBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 32);
  // The bottom row comes first in the raster. The final 0 asks libtiff to carry on past data it
  // cannot decode instead of stopping.
  const bool read = raster && TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<std::uint32_t*>(raster->pixels.data()),
                                                        ORIENTATION_BOTLEFT, 0) == 1;
  TIFFClose(tif);
  if (!read) return nullptr;
  bool opaque = true;
  for (std::size_t i = 0; i < raster->pixels.size(); i += 4) {
    std::uint8_t* p = raster->pixels.data() + i;
    std::swap(p[0], p[2]);
    opaque = opaque && p[3] == 255;
    // Divides with rounding: colour 64 under alpha 128 gives (64 x 255 + 64) / 128 = 128. A colour
    // greater than its alpha would pass 255 and is capped, and alpha 0 is left out as it cannot be
    // divided by.
    if (associated && p[3] != 0)
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + p[3] / 2u) / p[3]));
  }
  if (!opaque) return raster;
  BitmapPtr bitmap = CreateBitmap(raster->width, raster->height, 24);
  for (std::int32_t y = 0; y < bitmap->height; ++y) ConvertRowTo24(*raster, y, bitmap->MemoryRow(y));
  return bitmap;
}

// Loads the file on one thread and on five and holds both against the RGBA interface. A file that
// neither can read counts as agreement; one that only one of them reads is a failure.
void ExpectSameAsRgbaInterface(const std::string& path) {
  BitmapPtr expected = RgbaInterfaceRead(path);
  for (int threads : {1, 5}) {
    SetThreadBudget(threads);
    BitmapPtr loaded = LoadTiff(path).bitmap;
    ASSERT_EQ(loaded != nullptr, expected != nullptr) << path;
    if (!loaded) continue;
    EXPECT_EQ(loaded->BitsPerPixel(), expected->BitsPerPixel()) << path;
    EXPECT_TRUE(RowBytesTopFirst(*loaded) == RowBytesTopFirst(*expected)) << path << " on " << threads << " threads";
  }
  SetThreadBudget(0);
}

// A file of strips of several rows, in the layouts the strip reader takes and beside them
// some it leaves to the RGBA interface.
struct StripFile {
  int samples;
  std::uint16_t compression;
  int extraKind;  // -1: no ExtraSamples tag
  std::uint32_t rowsPerStrip;
  // 1 stores the samples as they are, 2 stores differences between neighbouring pixels.
  std::uint16_t predictor = 1;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

void WriteStripFile(const std::string& path, const StripFile& f, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.samples);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, f.orientation);
  // Set after the compression, because libtiff knows this tag only once a codec that uses it has
  // been chosen.
  if (f.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, f.predictor);
  if (f.extraKind >= 0) {
    const std::uint16_t kind = static_cast<std::uint16_t>(f.extraKind);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  std::mt19937 random(11);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * f.samples);
  for (int y = 0; y < height; ++y) {
    // The row is filled afresh each time, which matters with predictor 2: libtiff takes the
    // differences in the caller's buffer.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 3 + y + random() % 9);
    // Every seventh row is opaque while the others vary, so one file has both kinds of alpha.
    if (y % 7 == 0 && f.samples == 4)
      for (std::size_t i = 3; i < row.size(); i += 4) row[i] = 255;
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
}

TEST_F(TiffParallel, StripsReadSideBySideEqualTheRgbaInterface) {
  // With 777 rows, many of these files end in a short strip: 13 rows to a strip leave 10 for the
  // last, 64 leave 9. That tests that the last strip is not taken for a full one.
  const StripFile files[] = {
      {3, COMPRESSION_LZW, -1, 1},        {3, COMPRESSION_NONE, -1, 13},
      {4, COMPRESSION_LZW, -1, 5},        {4, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA, 1},
      {4, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA, 64}, {4, COMPRESSION_LZW, EXTRASAMPLE_UNSPECIFIED, 3},
      {3, COMPRESSION_ADOBE_DEFLATE, -1, 4}, {3, COMPRESSION_LZW, -1, 2, 2},
      {4, COMPRESSION_LZW, -1, 1, 1, ORIENTATION_BOTRIGHT}, {4, COMPRESSION_PACKBITS, -1, 3},
      {4, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_ASSOCALPHA, 7, 2}};
  int n = 0;
  for (const StripFile& f : files) {
    const std::string path = Path("strips" + std::to_string(n++) + ".tif");
    WriteStripFile(path, f, 301, 777);
    ExpectSameAsRgbaInterface(path);
  }
  // And the files the writer makes, big enough for several bands.
  BitmapPtr bitmap = GrainyBitmap(900, 1200, 32, false);
  ASSERT_TRUE(SaveBitmap(SaveTiff, Path("written.tif"), *bitmap, SaveOptions{}));
  ExpectSameAsRgbaInterface(Path("written.tif"));
  // Also held against the source picture, since the comparison above shows only that two readers
  // agree.
  EXPECT_TRUE(RowBytesTopFirst(*LoadTiff(Path("written.tif")).bitmap) == RowBytesTopFirst(*bitmap));
}

// A strip the strip reader cannot decode, met after it has given back the strips it decoded:
// the RGBA interface then reads the file's bytes as they were, so the picture is the one a read
// that gives nothing back makes.
TEST_F(TiffParallel, ADamagedLateStripIsReadAsIfNothingHadBeenGivenBack) {
  BitmapPtr bitmap = GrainyBitmap(900, 1200, 24, true);
  const std::string path = Path("damaged.tif");
  ASSERT_TRUE(SaveBitmap(SaveTiff, path, *bitmap, SaveOptions{}));
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // The last strip is the one damaged, so that good strips are decoded before it is met.
  const std::uint32_t last = TIFFNumberOfStrips(tif) - 1;
  const std::uint64_t offset = TIFFGetStrileOffset(tif, last), size = TIFFGetStrileByteCount(tif, last);
  TIFFClose(tif);
  std::string file = ReadBytes(path);
  ASSERT_LE(offset + size, file.size());
  // Only the strip's own data is overwritten. The directory with its offsets and sizes stays
  // whole, so the file still opens.
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(offset), size, '\xff');
  WriteBytes(path, file);
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  // The reference picture, decoded from bytes held in memory; loading by path must give the same
  // one on either thread count.
  const LoadedPicture kept = DecodeTiff(PictureFile{path, nullptr, bytes});
  ASSERT_NE(kept.bitmap, nullptr);
  for (int threads : {1, 5}) {
    SetThreadBudget(threads);
    const LoadedPicture loaded = LoadTiff(path);
    ASSERT_NE(loaded.bitmap, nullptr);
    EXPECT_TRUE(RowBytesTopFirst(*loaded.bitmap) == RowBytesTopFirst(*kept.bitmap)) << "on " << threads << " threads";
  }
  SetThreadBudget(0);
}

// The metadata reader runs after the strips are given back: it reads only the directories and
// blocks, and finds every one of them.
TEST_F(TiffParallel, MetadataIsWholeAfterTheStripsAreGivenBack) {
  const PictureMetadata source = ReadMetadata(kFileTypeJpeg, TestData("metadata/phone.jpg"));
  // The source must have all three blocks, or the comparisons at the end could pass on empty data.
  ASSERT_FALSE(source.exif.empty());
  ASSERT_FALSE(source.xmp.empty());
  ASSERT_FALSE(source.icc.empty());
  BitmapPtr bitmap = GrainyBitmap(900, 1200, 24, true);
  // The save options hold only a pointer to these blocks, so they must live until the save is
  // done.
  const SaveMetadata blocks = PrepareSaveMetadata(source, kFileTypeTiff, 900, 1200, 72.0f, MetadataChoice{});
  const std::string path = Path("tagged.tif");
  ASSERT_TRUE(SaveBitmap(SaveTiff, path, *bitmap, SaveOptions{.dpi = 72.0f, .metadata = &blocks}));
  // Read on its own, without decoding the picture, as the reference for the metadata that LoadTiff
  // returns along with the pixels.
  const PictureMetadata alone = ReadMetadata(kFileTypeTiff, path);
  const LoadedPicture loaded = LoadTiff(path);
  ASSERT_NE(loaded.bitmap, nullptr);
  EXPECT_TRUE(RowBytesTopFirst(*loaded.bitmap) == RowBytesTopFirst(*bitmap));
  ASSERT_FALSE(alone.exif.empty());
  EXPECT_EQ(loaded.metadata.exif, alone.exif);
  EXPECT_EQ(loaded.metadata.xmp, alone.xmp);
  EXPECT_EQ(loaded.metadata.iptc, alone.iptc);
  // Compared with the JPEG's profile itself, which shows that it came through both the save and
  // the load unchanged.
  EXPECT_EQ(loaded.metadata.icc, source.icc);
}

TEST_F(TiffParallel, CorpusReadsEqualTheRgbaInterface) {
  if (!fs::is_directory(SharedTestData("tiff"))) GTEST_SKIP() << "shared test corpora not present";
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SharedTestData("tiff"))) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".tif" && ext != ".tiff")) continue;
    // Only the files the strip reader takes: the others go the way they always went.
    TIFF* tif = TIFFOpen(entry.path().c_str(), "r");
    TiffStripLayout layout;
    // Asks the strip reader's own test whether it takes this layout; a file that cannot be opened
    // counts as not taken.
    const bool taken = tif != nullptr && TakeStripLayout(tif, &layout);
    if (tif != nullptr) TIFFClose(tif);
    if (!taken) continue;
    ExpectSameAsRgbaInterface(entry.path().string());
    ++files;
  }
  // Guards against a test that passes because no file was taken and so nothing was compared.
  EXPECT_GE(files, 3);
}

}  // namespace
