// The PNG writer filters and deflates on several threads. Its image data must be exactly what
// libpng's default writer would compress: the same filter on every row, the same filtered
// bytes, in one valid zlib stream (checksum included) however the rows were cut into bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "platform/BmpLayout.h"
#include "JpegPngTiffFixtures.h"
#include "platform/ThreadBudget.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/detail/WritableBitmap.h"
#include "formats/detail/PngDeflate.h"
#include "formats/detail/PngFilter.h"

namespace {

using namespace formats_test;

// libpng calls this many times for one file. The io pointer is the string given to
// png_set_write_fn, and it must outlive the write.
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), size);
}
// With a null flush function libpng would use its own, which takes the io pointer for a C FILE, so
// an empty one is passed.
void NoFlush(png_structp) {}

// The file libpng writes of the bitmap with every setting at its default.
std::string LibpngFile(const Bitmap& bitmap) {
  const bool alpha = bitmap.format.HasAlpha();
  // DeflaterStream asks for its layout with the same arguments, so both sides compress the same
  // samples.
  const FileRowLayout layout = FileLayoutOf(bitmap.format, false, alpha, true);
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Eight bytes a pixel is enough for the widest case, four channels of 16 bits. The row is made
  // before setjmp so that a jump back doesn't skip its destructor.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width) * 8);
  // A libpng error jumps back here with a nonzero value, and the caller gets an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, Append, NoFlush);
  png_set_IHDR(png, info, bitmap.width, bitmap.height, 8 * layout.sampleBytes,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    // Rows go in from the top whichever way the bitmap lies in memory.
    FileRow(bitmap.MemoryRow(MemoryRowFromTop(bitmap, y)), bitmap.format, static_cast<std::size_t>(bitmap.width), layout, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

std::string IdatOf(const std::string& file) {
  std::string data;
  // The chunks start after the 8-byte PNG signature.
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (file.compare(at + 4, 4, "IDAT") == 0) data += file.substr(at + 8, length);
    // Length, type and CRC take 4 bytes each, 12 in all. An IHDR of 13 bytes at offset 8 thus
    // leads to the next chunk at 8 + 25 = 33. The data of all IDAT chunks is one stream, so it is
    // joined in file order.
    at += 12 + length;
  }
  return data;
}

// The inflated zlib stream; empty when it is not one whole valid stream.
std::string Inflate(const std::string& compressed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  char buffer[65536];
  // The output comes in parts, 100000 bytes as 65536 and 34464. Cut input ends the loop too,
  // because inflate returns an error once it can make no progress.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  // Stream end means the Adler-32 checksum matched. Bytes left over after it also count as
  // failure.
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : std::string();
}

std::string DeflaterStream(const Bitmap& bitmap, int threads, std::size_t bandBytes) {
  BitmapRows rows(bitmap);
  PngDeflater deflater(rows, FileLayoutOf(bitmap.format, false, bitmap.format.HasAlpha(), true), threads, bandBytes);
  std::string stream;
  while (!deflater.Done()) {
    if (!deflater.CompressNext()) return {};
    // One call may yield several pieces, which belong in the stream in index order.
    for (std::size_t i = 0; i < deflater.PieceCount(); ++i)
      stream.append(reinterpret_cast<const char*>(deflater.PieceData(i)), deflater.PieceSize(i));
  }
  return stream;
}

// Noise, flat runs and ramps side by side, so that every filter wins some rows.
BitmapPtr MixedBitmap(int width, int height, int bits) {
  BitmapPtr bitmap = CreateBitmap(width, height, bits);
  // The fixed seed gives the same picture on every run.
  std::mt19937 random(7);
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->MemoryRow(y);
    // The kind changes every 3 rows and repeats after 15, so rows have both like and unlike rows
    // above them.
    const int kind = (y / 3) % 5;
    for (int x = 0; x < width * bytes; ++x) {
      std::uint8_t v = 0;
      if (kind == 0) v = static_cast<std::uint8_t>(random());
      if (kind == 1) v = static_cast<std::uint8_t>(x / 7);
      // Constant along the row within each channel, so only the distance of a whole pixel shows no
      // change.
      if (kind == 2) v = static_cast<std::uint8_t>(y * 5 + (x % bytes) * 40);
      if (kind == 3) v = static_cast<std::uint8_t>(x + y);
      if (kind == 4) v = static_cast<std::uint8_t>((x * y) / 5 + (random() % 3));
      row[x] = v;
    }
  }
  return bitmap;
}

// Compressed bytes may differ with the banding, so the inflated data is compared. It holds the
// filter byte of each row, so a different filter choice fails even where the pixels agree.
void ExpectSameImageData(const Bitmap& bitmap, const std::string& what) {
  const std::string expected = Inflate(IdatOf(LibpngFile(bitmap)));
  ASSERT_FALSE(expected.empty()) << what;
  // One row a band, a few rows a band, and the whole picture in one band.
  for (std::size_t band : {std::size_t{1}, std::size_t{20000}, std::size_t{1} << 30}) {
    const std::string ours = Inflate(DeflaterStream(bitmap, 4, band));
    ASSERT_EQ(ours.size(), expected.size()) << what << " bands of " << band;
    EXPECT_TRUE(ours == expected) << what << " bands of " << band;
  }
}

TEST(PngParallel, ImageDataEqualsLibpngsForEveryDepthAndBanding) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    BitmapPtr bitmap = bits >= 24 ? MixedBitmap(211, 97, bits) : PatternBitmap(37, 23, 24);
    ASSERT_TRUE(bitmap);
    if (bits < 24) {
      // The pictures of indexed and 16-bit BMP layouts.
      BmpImagePtr indexed = CreateBmpImage(37, 23, bits);
      // The products wrap around at 256, which spreads the values over the whole byte range.
      for (std::size_t i = 0; i < indexed->pixels.size(); ++i) indexed->pixels.data()[i] = static_cast<std::uint8_t>(i * 29);
      for (std::size_t i = 0; i < indexed->colorTable.size(); ++i) indexed->colorTable[i] = 0x10305070u * static_cast<std::uint32_t>(i + 1);
      bitmap = PictureFromBmp(std::move(indexed));
    }
    ExpectSameImageData(*bitmap, std::to_string(bits) + " bits");
  }
  BitmapPtr topDown = MixedBitmap(50, 40, 32);
  // Only the flag changes, not the memory, so the same rows are now read in the opposite order.
  topDown->topDown = true;
  ExpectSameImageData(*topDown, "top-down");
  // libpng leaves out the filters that have no neighbour to use.
  ExpectSameImageData(*MixedBitmap(1, 300, 24), "one column");
  ExpectSameImageData(*MixedBitmap(300, 1, 32), "one row");
  ExpectSameImageData(*MixedBitmap(1, 1, 24), "one pixel");
}

TEST(PngParallel, FilterChoiceEqualsLibpngsOnTheCorpus) {
  if (!fs::is_directory(SharedTestData("png"))) GTEST_SKIP() << "shared test corpora not present";
  int pictures = 0;
  for (const char* folder : {"png", "jpeg"}) {
    for (const auto& entry : fs::recursive_directory_iterator(SharedTestData(folder))) {
      const std::string ext = entry.path().extension().string();
      BitmapPtr bitmap;
      if (ext == ".png") bitmap = LoadPng(entry.path().string()).bitmap;
      if (ext == ".jpg") bitmap = LoadJpeg(entry.path().string()).bitmap;
      // Other file types and failed loads leave the pointer null. The product is taken in 64 bits
      // so that large sides can't overflow, and pictures above 1048576 pixels are passed over.
      if (!bitmap || static_cast<std::int64_t>(bitmap->width) * bitmap->height > 1 << 20) continue;
      const std::string expected = Inflate(IdatOf(LibpngFile(*bitmap)));
      EXPECT_TRUE(Inflate(DeflaterStream(*bitmap, 4, 4096)) == expected) << entry.path();
      ++pictures;
    }
  }
  // Without this count the test would pass even if no picture had loaded.
  EXPECT_GT(pictures, 150);
}

class PngParallelFile : public ScratchDir {};

// Across the default band size, on one thread and on several: the same pixels back.
TEST_F(PngParallelFile, SavedPicturesReadBackOnAnyThreadCount) {
  BitmapPtr bitmap = MixedBitmap(700, 900, 32);
  for (int threads : {1, 3}) {
    SetThreadBudget(threads);
    const std::string path = Path("big.png");
    ASSERT_TRUE(SaveBitmap(SavePng, path, *bitmap, SaveOptions{}));
    BitmapPtr loaded = LoadPng(path).bitmap;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(RowBytesTopFirst(*loaded), RowBytesTopFirst(*bitmap)) << threads << " threads";
    // The file's own IDAT data is checked as well, which covers the split into chunks that
    // DeflaterStream goes around.
    EXPECT_TRUE(Inflate(IdatOf(ReadBytes(path))) == Inflate(IdatOf(LibpngFile(*bitmap))));
  }
  // The budget outlasts this test, so later tests must not inherit the 3 threads.
  SetThreadBudget(0);
}

}  // namespace
