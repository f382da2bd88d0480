#pragma once
// Small BMP files built byte by byte, a scratch folder, and pixel helpers for the BMP tests.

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
#include "platform/BmpLayout.h"

namespace bmp_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t Get16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

struct Info {
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  std::int32_t pixelsPerMetre = 0;
  std::uint32_t size = 40;  // 40, 52, 56, 108 or 124: the fields past 40 start zeroed
  std::uint16_t planes = 1;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // stored at offset 40 when the header is long enough
  std::uint32_t imageSize = 0;            // biSizeImage
};

// The info header alone.
inline Bytes InfoHeader(const Info& info) {
  Bytes b;
  Put32(b, info.size);
  Put32(b, static_cast<std::uint32_t>(info.width));
  Put32(b, static_cast<std::uint32_t>(info.height));
  Put16(b, info.planes);
  Put16(b, info.bits);
  Put32(b, info.compression);
  Put32(b, info.imageSize);
  Put32(b, static_cast<std::uint32_t>(info.pixelsPerMetre));
  Put32(b, static_cast<std::uint32_t>(info.pixelsPerMetre));
  Put32(b, info.colorsUsed);
  Put32(b, 0);
  for (int i = 0; i < 4 && b.size() + 4 <= info.size; ++i) Put32(b, info.masks[i]);
  b.resize(info.size, 0);
  return b;
}

// A 12-byte core header.
inline Bytes CoreHeader(std::uint16_t width, std::uint16_t height, std::uint16_t bits) {
  Bytes b;
  Put32(b, 12);
  Put16(b, width);
  Put16(b, height);
  Put16(b, 1);
  Put16(b, bits);
  return b;
}

// Colour entries B, G, R, 0 from words 0x00RRGGBB.
inline Bytes Table(const std::vector<std::uint32_t>& entries) {
  Bytes b;
  for (std::uint32_t e : entries) Put32(b, e & 0xFFFFFF);
  return b;
}

// A whole file: file header, header area, pixels. bfSize and bfOffBits follow the blocks
// unless given.
inline Bytes BmpFile(const Bytes& headerArea, const Bytes& pixels, std::int64_t fileSize = -1,
                     std::int64_t pixelOffset = -1) {
  const std::uint32_t offset = static_cast<std::uint32_t>(pixelOffset >= 0 ? pixelOffset : 14 + headerArea.size());
  Bytes b = {'B', 'M'};
  Put32(b, static_cast<std::uint32_t>(fileSize >= 0 ? fileSize : 14 + headerArea.size() + pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Append(b, headerArea);
  Append(b, pixels);
  return b;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole picture as B, G, R, A words (0xAARRGGBB), bottom row first.
inline std::vector<std::uint32_t> Pixels32(const Bitmap& bitmap) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
  EXPECT_TRUE(ConvertTo32BottomUp(bitmap, {reinterpret_cast<std::uint8_t*>(out.data()), 4 * out.size()}));
  return out;
}

// The same for an image in a BMP file's own layout.
inline std::vector<std::uint32_t> Pixels32(const BmpImage& image) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (std::int32_t y = 0; y < image.height; ++y)
    ConvertBmpRowTo32(image, image.topDown ? image.height - 1 - y : y,
                      reinterpret_cast<std::uint8_t*>(out.data() + static_cast<std::size_t>(y) * image.width));
  return out;
}

using ScratchDir = ScratchDirTest;

}  // namespace bmp_test
