// LoadBmp and SaveBmp on small files made in code: the file-header checks, short files,
// resolution both ways, the headers and rows the writer stores, and saves that fail.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/BytesRead.h"
#include "BmpFixtures.h"
#include "formats/Bmp.h"
#include "tests/support/Pictures.h"

namespace bmp_test {
namespace {

// A 2 x 2 8-bit file with a full colour table: its pixels start at byte 1078.
Bytes Pal8File() {
  std::vector<std::uint32_t> entries(256, 0);
  entries[1] = 0x102030;
  entries[2] = 0xFFFFFF;
  // The table takes 256 * 4 bytes, which puts the pixels at 14 + 40 + 1024 = 1078.
  Bytes header = InfoHeader({.width = 2, .height = 2, .bits = 8, .pixelsPerMetre = 3780});
  Append(header, Table(entries));
  // Two rows of two indexes and two padding bytes, 8 bytes in total, so the whole file is 1086
  // bytes long.
  return BmpFile(header, {1, 2, 0, 0, 2, 1, 0, 0});
}

// Rows are 6 bytes of colour and 2 of padding. The first row in the file starts with 1 and the
// second with 7, so a test can tell them apart; a height of -2 makes the same bytes a top-down
// picture.
Bytes Rgb24File(std::int32_t pixelsPerMetre = 3780, std::int32_t height = 2) {
  return BmpFile(InfoHeader({.width = 2, .height = height, .bits = 24, .pixelsPerMetre = pixelsPerMetre}),
                 {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
}

// Overwrites four bytes in little-endian order: 1078, or 0x436, becomes 36 04 00 00. The cases
// below use offset 2 for bfSize and 10 for bfOffBits.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class BmpFileTest : public ScratchDir {
 protected:
  // Reuses one scratch name, so each call replaces the previous input. Callers that don't check
  // the resolution leave dpi null.
  BitmapPtr Load(const Bytes& file, float* dpi = nullptr) {
    WriteFile(Path("in.bmp"), file);
    return BitmapOf(LoadBmp(Path("in.bmp")), dpi);
  }
};

struct HeaderCase {
  std::string name;
  std::function<Bytes()> make;
  bool loads;
};

TEST_F(BmpFileTest, FileHeaderChecks) {
  auto pal8 = [](std::function<void(Bytes&)> change) {
    return [change] {
      Bytes f = Pal8File();
      change(f);
      return f;
    };
  };
  const std::vector<HeaderCase> cases = {
      {"well-formed, pixels at 1078", pal8([](Bytes&) {}), true},
      {"type 'BN'", pal8([](Bytes& f) { f[1] = 'N'; }), false},
      {"type 'MB'", pal8([](Bytes& f) { f[0] = 'M'; f[1] = 'B'; }), false},
      {"first reserved word 1", pal8([](Bytes& f) { f[6] = 1; }), false},
      {"second reserved word 1", pal8([](Bytes& f) { f[9] = 1; }), false},
      {"bfSize equal to bfOffBits", pal8([](Bytes& f) { Set32(f, 2, 1078); }), false},
      {"bfSize 0", pal8([](Bytes& f) { Set32(f, 2, 0); }), false},
      // Pixels are read only up to the smaller of bfSize and the file's end.
      {"bfSize one past bfOffBits", pal8([](Bytes& f) { Set32(f, 2, 1079); }), false},
      {"bfSize one short of the rows: the whole row it holds", pal8([](Bytes& f) { Set32(f, 2, 1078 + 7); }), true},
      {"bfSize exactly the rows", pal8([](Bytes& f) { Set32(f, 2, 1078 + 8); }), true},
      {"bfSize far beyond the file", pal8([](Bytes& f) { Set32(f, 2, 2111692253); }), true},
      {"bfOffBits 14", pal8([](Bytes& f) { Set32(f, 10, 14); }), false},
      // 15 passes the file-header checks, but one byte holds no info header.
      {"bfOffBits 15", pal8([](Bytes& f) { Set32(f, 10, 15); }), false},
      {"bfOffBits 1079", pal8([](Bytes& f) { Set32(f, 10, 1079); f.insert(f.begin() + 1078, 0); }), false},
      {"pixels after a gap", [] { return BmpFile(InfoHeader({.width = 1, .height = 1, .bits = 24}),
                                                 {0xEE, 1, 2, 3, 0}, -1, 55); }, true},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapPtr bitmap = Load(c.make());
    EXPECT_EQ(bitmap != nullptr, c.loads);
    if (bitmap && c.name == "pixels after a gap") {
      EXPECT_EQ(bitmap->MemoryRow(0)[0], 1);  // the gap is skipped
    } else if (bitmap) {
      // Index 1 of the table, 0x102030, as the picture's B, G, R.
      EXPECT_EQ(bitmap->format, kBgr8);
      EXPECT_EQ(bitmap->MemoryRow(0)[0], 0x30);
      EXPECT_EQ(bitmap->MemoryRow(0)[2], 0x10);
    }
  }
}

TEST_F(BmpFileTest, ShortFilesAreRefusedOrKeepTheirWholeRows) {
  const Bytes whole = Pal8File();
  // Cut in the file header, in the info header, in the colour table, in the first row.
  for (std::size_t length : std::vector<std::size_t>{0, 13, 30, 500, 1077, 1078, 1081}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))), nullptr);
  }
  // Cut in the last row: the first row, and the count of rows read.
  WriteFile(Path("cut.bmp"), Bytes(whole.begin(), whole.end() - 1));
  const LoadedPicture cut = LoadBmp(Path("cut.bmp"));
  ASSERT_NE(cut.bitmap, nullptr);
  EXPECT_EQ(cut.bitmap->height, 1);
  EXPECT_EQ(cut.bitmap->MemoryRow(0)[0], 0x30);  // index 1: 0x102030
  ASSERT_TRUE(cut.shortRead);
  EXPECT_EQ(cut.shortRead->rowsRead, 1);
  EXPECT_EQ(cut.shortRead->rows, 2);
  EXPECT_NE(Load(whole), nullptr);
  float dpi = 1;
  EXPECT_EQ(BitmapOf(LoadBmp(Path("missing.bmp")), &dpi), nullptr);
  EXPECT_EQ(dpi, 0.0f);
}

// A valid 1 x 1 picture padded (sparsely) to 1.5 GB loads from the few bytes its layout
// needs, whether bfSize tells the true length or the padded one.
TEST_F(BmpFileTest, ReadsOnlyWhatTheLayoutNeeds) {
  constexpr std::uintmax_t kPadded = 1536ull << 20;
  const Bytes rle = {1, 5, 0, 1};  // one pixel of index 5, end of bitmap
  Bytes rleHeader = InfoHeader({.bits = 8, .compression = 1, .colorsUsed = 8, .imageSize = 4});
  Append(rleHeader, Bytes(32, 0));
  struct PaddedCase {
    std::string name;
    Bytes file;
  };
  const std::vector<PaddedCase> cases = {
      {"24 bits, true bfSize", BmpFile(InfoHeader({.bits = 24}), {1, 2, 3, 0})},
      {"24 bits, padded bfSize", BmpFile(InfoHeader({.bits = 24}), {1, 2, 3, 0}, kPadded)},
      {"RLE8 with its image size", BmpFile(rleHeader, rle, kPadded)},
  };
  for (const PaddedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("padded.bmp"), c.file);
    fs::resize_file(Path("padded.bmp"), kPadded);
    const std::uint64_t before = BytesReadSoFar();
    BitmapPtr bitmap = LoadBmp(Path("padded.bmp")).bitmap;
    const std::uint64_t read = BytesReadSoFar() - before;
    ASSERT_NE(bitmap, nullptr);
    // The RLE file's colour table is black.
    EXPECT_EQ(bitmap->MemoryRow(0)[0], c.name.rfind("RLE", 0) == 0 ? 0 : 1);
    EXPECT_LT(read, 1u << 20);
  }
}

// Rows go from the file into the picture a block at a time (bit fields through a conversion
// block of about a megabyte): a file over several blocks, whole or cut inside a later block,
// gives every row it holds whole, each from its own place in the file.
TEST_F(BmpFileTest, RowsComeFromTheirPlaceInTheFile) {
  constexpr std::int32_t kWidth = 700, kHeight = 900;  // 2.5 MB of 32-bit rows
  Info masked{.width = kWidth, .height = kHeight, .bits = 32, .compression = 3, .size = 52};
  masked.masks[0] = 0x00FF0000;
  masked.masks[1] = 0x0000FF00;
  masked.masks[2] = 0x000000FF;
  const std::vector<std::pair<std::string, Info>> layouts = {
      {"24 bits", {.width = kWidth, .height = kHeight, .bits = 24}},
      {"32 bits, bit fields", masked},
  };
  for (const auto& [name, info] : layouts) {
    const std::size_t stride = RowStride(kWidth, info.bits), used = kWidth * std::size_t{info.bits} / 8;
    Bytes pixels(stride * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / stride);
    const Bytes whole = BmpFile(InfoHeader(info), pixels);
    for (const std::int32_t rows : {kHeight, 499}) {
      SCOPED_TRACE(name + ", " + std::to_string(rows) + " rows");
      // A cut a few bytes into the row after the last whole one.
      const std::size_t cut = rows == kHeight ? 0 : stride * (kHeight - rows) - 5;
      WriteFile(Path("big.bmp"), Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut)));
      const LoadedPicture read = LoadBmp(Path("big.bmp"));
      ASSERT_NE(read.bitmap, nullptr);
      ASSERT_EQ(read.bitmap->height, rows);
      EXPECT_EQ(read.shortRead.has_value(), rows != kHeight);
      for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* file = pixels.data() + static_cast<std::size_t>(y) * stride;
        const std::uint8_t* row = read.bitmap->MemoryRow(y);
        if (info.bits == 24) {
          ASSERT_EQ(std::memcmp(row, file, used), 0) << "row " << y;
          continue;
        }
        for (std::size_t x = 0; x < kWidth; ++x) {
          const Bytes want = {file[4 * x], file[4 * x + 1], file[4 * x + 2], 255};
          ASSERT_EQ(Bytes(row + 4 * x, row + 4 * x + 4), want) << "row " << y << ", column " << x;
        }
      }
    }
  }
}

// RLE codes past the image size are not part of the picture: a stream it cuts short keeps
// the rows before the cut.
TEST_F(BmpFileTest, RleStopsAtItsImageSize) {
  const Bytes stream = {1, 5, 0, 0, 1, 7, 0, 1};
  for (std::uint32_t imageSize : {0u, 4u, 8u}) {
    SCOPED_TRACE(imageSize);
    Bytes header =
        InfoHeader({.width = 1, .height = 2, .bits = 8, .compression = 1, .colorsUsed = 8, .imageSize = imageSize});
    // Entry i is blue 10 x i, so that the picture's blue bytes name the indices.
    for (std::uint8_t i = 0; i < 8; ++i) Append(header, {static_cast<std::uint8_t>(10 * i), 0, 0, 0});
    BitmapPtr bitmap = Load(BmpFile(header, stream));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->height, imageSize == 4 ? 1 : 2);
    EXPECT_EQ(bitmap->MemoryRow(0)[0], 50);
    if (bitmap->height == 2) {
      EXPECT_EQ(bitmap->MemoryRow(1)[0], 70);
    }
  }
}

TEST_F(BmpFileTest, ResolutionFromPixelsPerMetre) {
  // Each result is pixels per metre times 0.0254: 3780 gives 96.012. Zero stays zero and a
  // negative value keeps its sign.
  const std::vector<std::pair<std::int32_t, float>> cases = {
      {2835, 72.009f}, {3780, 96.012f}, {11811, 299.99939f}, {0, 0.0f}, {-3780, -96.012f}, {1, 0.0254f}};
  for (const auto& [ppm, dpi] : cases) {
    SCOPED_TRACE(ppm);
    float read = -1;
    ASSERT_NE(Load(Rgb24File(ppm), &read), nullptr);
    EXPECT_EQ(read, dpi);
  }
  // A core header has no resolution.
  Bytes core = CoreHeader(1, 1, 24);
  float read = -1;
  ASSERT_NE(Load(BmpFile(core, {1, 2, 3, 0}), &read), nullptr);
  EXPECT_EQ(read, 0.0f);
}

TEST_F(BmpFileTest, TopDownFileLoadsInItsOwnOrder) {
  float dpi = 0;
  BitmapPtr bitmap = Load(Rgb24File(3780, -2), &dpi);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(bitmap->topDown);
  EXPECT_EQ(bitmap->format, kBgr8);
  EXPECT_EQ(bitmap->RowFromBottom(1)[0], 1);  // the first row in the file is the top one
  EXPECT_EQ(bitmap->RowFromBottom(0)[0], 7);
  EXPECT_EQ(dpi, 96.012f);
}

// A picture whose every byte, padding included, is a pattern.
BitmapPtr PatternBitmap(std::int32_t width, std::int32_t height, int bits, bool topDown = false) {
  BitmapPtr bitmap = CreateBitmap(width, height, bits, PixelBuffer::Init::Zeroed, topDown);
  for (std::size_t i = 0; i < bitmap->pixels.size(); ++i)
    bitmap->pixels.data()[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bitmap;
}

struct SaveCase {
  std::string name;
  std::int32_t width, height;
  int bits;
  std::uint32_t offBits, compression, rowSize;
};

TEST_F(BmpFileTest, SaveWritesHeadersAndRowsInThePicturesFormat) {
  const std::vector<SaveCase> cases = {
      {"24 bits, width 3", 3, 2, 24, 54, 0, 12},
      {"24 bits, width 4", 4, 2, 24, 54, 0, 12},
      {"32 bits", 5, 3, 32, 54, 0, 20},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapPtr bitmap = PatternBitmap(c.width, c.height, c.bits);
    ASSERT_EQ(SaveBitmap(SaveBmp, Path("out.bmp"), *bitmap, {.dpi = 96.0f}), 1);
    const Bytes f = ReadFile(Path("out.bmp"));
    const std::uint32_t imageSize = c.rowSize * static_cast<std::uint32_t>(c.height);
    ASSERT_EQ(f.size(), c.offBits + imageSize);
    EXPECT_EQ(Get16(f, 0), 0x4D42);
    EXPECT_EQ(Get32(f, 2), f.size());
    EXPECT_EQ(Get32(f, 6), 0u);
    EXPECT_EQ(Get32(f, 10), c.offBits);
    EXPECT_EQ(Get32(f, 14), 40u);
    EXPECT_EQ(Get32(f, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(Get32(f, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(Get16(f, 26), 1);
    EXPECT_EQ(Get16(f, 28), c.bits);
    EXPECT_EQ(Get32(f, 30), c.compression);
    EXPECT_EQ(Get32(f, 34), imageSize);
    EXPECT_EQ(Get32(f, 38), 3780u);
    EXPECT_EQ(Get32(f, 42), 3780u);
    EXPECT_EQ(Get32(f, 46), 0u);
    EXPECT_EQ(Get32(f, 50), 0u);
    // Rows: the bitmap's own bytes, padding written as zeros.
    const std::size_t used = (static_cast<std::size_t>(c.width) * c.bits + 7) / 8;
    for (std::int32_t y = 0; y < c.height; ++y) {
      const std::uint8_t* fileRow = f.data() + c.offBits + static_cast<std::size_t>(y) * c.rowSize;
      EXPECT_EQ(std::memcmp(fileRow, bitmap->RowFromBottom(y), used), 0);
      for (std::size_t i = used; i < c.rowSize; ++i) EXPECT_EQ(fileRow[i], 0);
    }

    float dpi = 0;
    BitmapPtr back = BitmapOf(LoadBmp(Path("out.bmp")), &dpi);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dpi, 96.012f);
    EXPECT_EQ(back->format, bitmap->format);
    EXPECT_EQ(Pixels32(*back), Pixels32(*bitmap));
  }
}

TEST_F(BmpFileTest, SaveFlipsTopDownAndKeepsAlpha) {
  BitmapPtr bitmap = CreateBitmap(2, 2, 32, PixelBuffer::Init::Zeroed, true);
  const std::uint32_t top[2] = {0x80102030, 0x00405060}, bottom[2] = {0xFF708090, 0x01A0B0C0};
  std::memcpy(bitmap->MemoryRow(0), top, 8);
  std::memcpy(bitmap->MemoryRow(1), bottom, 8);
  ASSERT_EQ(SaveBitmap(SaveBmp, Path("out.bmp"), *bitmap, {.dpi = 0.0f}), 1);
  const Bytes f = ReadFile(Path("out.bmp"));
  EXPECT_EQ(Get32(f, 22), 2u);  // stored bottom-up
  EXPECT_EQ(Get32(f, 38), 0u);
  EXPECT_EQ(Get32(f, 54), bottom[0]);
  EXPECT_EQ(Get32(f, 62), top[0]);

  BitmapPtr back = LoadBmp(Path("out.bmp")).bitmap;
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->topDown);
  EXPECT_EQ(Pixels32(*back), (std::vector<std::uint32_t>{bottom[0], bottom[1], top[0], top[1]}));
}

TEST_F(BmpFileTest, PixelsPerMetreFromDpi) {
  const std::vector<std::pair<float, std::uint32_t>> cases = {
      {72.0f, 2835}, {96.0f, 3780}, {150.0f, 5906}, {300.0f, 11811}, {600.0f, 23622}, {72.009f, 2835}, {0.0f, 0}};
  BitmapPtr bitmap = PatternBitmap(1, 1, 24);
  for (const auto& [dpi, ppm] : cases) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(SaveBitmap(SaveBmp, Path("out.bmp"), *bitmap, {.dpi = dpi}), 1);
    const Bytes f = ReadFile(Path("out.bmp"));
    EXPECT_EQ(Get32(f, 38), ppm);
    EXPECT_EQ(Get32(f, 42), ppm);
  }
}

TEST_F(BmpFileTest, ResolutionSurvivesRepeatedSaves) {
  BitmapPtr bitmap = PatternBitmap(2, 2, 24);
  ASSERT_EQ(SaveBitmap(SaveBmp, Path("a.bmp"), *bitmap, {.dpi = 72.0f}), 1);
  float dpi = 0;
  BitmapPtr back = BitmapOf(LoadBmp(Path("a.bmp")), &dpi);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(dpi, 72.009f);
  ASSERT_EQ(SaveBitmap(SaveBmp, Path("b.bmp"), *back, {.dpi = dpi}), 1);
  EXPECT_EQ(Get32(ReadFile(Path("b.bmp")), 38), 2835u);
}

TEST_F(BmpFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
  BitmapPtr bitmap = PatternBitmap(40, 30, 24);  // 54 + 3600 bytes
  const Bytes old = {'o', 'l', 'd'};
  // Failing in the headers, in the rows and on the last byte.
  for (std::size_t limit : {0, 20, 600, 1500, 54 + 3600 - 1}) {
    SCOPED_TRACE(limit);
    WriteFile(Path("keep.bmp"), old);
    SetWriteLimitForTesting(limit);
    EXPECT_EQ(SaveBitmap(SaveBmp, Path("keep.bmp"), *bitmap, {.dpi = 72.0f}), 0);
    SetWriteLimitForTesting(SIZE_MAX);
    EXPECT_EQ(ReadFile(Path("keep.bmp")), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bmp"});
  }
  EXPECT_EQ(SaveBitmap(SaveBmp, Path("keep.bmp"), *bitmap, {.dpi = 72.0f}), 1);
  EXPECT_EQ(ReadFile(Path("keep.bmp")).size(), 54u + 3600u);
}

TEST_F(BmpFileTest, SaveRefusesWhatItCannotWrite) {
  Bitmap empty;
  EXPECT_EQ(SaveBitmap(SaveBmp, Path("out.bmp"), empty, {.dpi = 0.0f}), 0);
  BitmapPtr bitmap = PatternBitmap(2, 2, 24);
  EXPECT_EQ(SaveBitmap(SaveBmp, Path("no/such/folder/out.bmp"), *bitmap, {.dpi = 0.0f}), 0);
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace bmp_test
