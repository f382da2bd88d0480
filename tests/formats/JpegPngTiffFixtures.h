#pragma once
// Shared pieces of the JPEG, PNG and TIFF tests: a scratch folder, bitmaps with a pattern
// that shows swapped channels or flipped rows, and byte-level comparisons.

#include <gtest/gtest.h>

#include "tests/support/ScratchDirTest.h"
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Bitmap.h"

namespace formats_test {

namespace fs = std::filesystem;

using ScratchDir = ScratchDirTest;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pixel (x, y), y counted from the top of the picture, as B, G, R, A. Every channel differs
// from the others and changes along both axes, so swaps and flips show.
inline void PatternPixel(int x, int y, std::uint8_t* bgra) {
  bgra[0] = static_cast<std::uint8_t>(20 + 37 * x + 3 * y);
  bgra[1] = static_cast<std::uint8_t>(90 + 11 * x + 29 * y);
  bgra[2] = static_cast<std::uint8_t>(200 - 13 * x + 17 * y);
  bgra[3] = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : 40 * x + 7 * y);
}

// A 24- or 32-bit bitmap filled with PatternPixel (alpha only in 32 bits).
inline BitmapPtr PatternBitmap(int width, int height, int bits, bool topDown = false) {
  BitmapPtr bitmap = CreateBitmap(width, height, bits, PixelBuffer::Init::Zeroed, topDown);
  if (!bitmap) return nullptr;
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->RowFromBottom(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t bgra[4];
      PatternPixel(x, y, bgra);
      for (int c = 0; c < bytes; ++c) row[bytes * x + c] = bgra[c];
    }
  }
  return bitmap;
}

// The meaningful bytes of each row, top row first (padding left out).
inline std::vector<std::uint8_t> RowBytesTopFirst(const Bitmap& bitmap) {
  std::vector<std::uint8_t> out;
  const std::size_t used = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.BitsPerPixel() / 8);
  for (int y = bitmap.height - 1; y >= 0; --y) {
    const std::uint8_t* row = bitmap.RowFromBottom(y);
    out.insert(out.end(), row, row + used);
  }
  return out;
}

// A loaded bitmap as every reader of this group delivers it.
inline void ExpectReaderLayout(const Bitmap& bitmap) {
  EXPECT_TRUE(IsPictureFormat(bitmap.format)) << bitmap.BitsPerPixel();
  EXPECT_FALSE(bitmap.topDown);
  EXPECT_GT(bitmap.width, 0);
  EXPECT_GT(bitmap.height, 0);
  EXPECT_EQ(bitmap.stride, RowStride(bitmap.width, bitmap.BitsPerPixel()));
  EXPECT_GE(bitmap.pixels.size(), bitmap.stride * static_cast<std::size_t>(bitmap.height));
}

inline std::string SharedTestData(const std::string& relative) {
  return std::string(SPINDRA_SHARED_TESTDATA) + "/" + relative;
}
inline std::string TestData(const std::string& relative) { return std::string(SPINDRA_TEST_DATA) + "/" + relative; }

}  // namespace formats_test
