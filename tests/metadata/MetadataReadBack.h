#pragma once
// Reading a saved file's metadata back through exiv2, the library the photo tools use, and
// small pictures for the metadata tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "platform/Bitmap.h"

struct ReadBack {
  std::map<std::string, std::string> exif, xmp, iptc;  // key -> value as text
  std::vector<std::uint8_t> icc;
  bool opened = false;
};

inline ReadBack ReadBackMetadata(const std::string& path) {
  ReadBack result;
  try {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    for (const auto& d : image->exifData()) result.exif[d.key()] = d.toString();
    for (const auto& d : image->xmpData()) result.xmp[d.key()] = d.toString();
    for (const auto& d : image->iptcData()) result.iptc[d.key()] += d.toString() + ";";
    if (image->iccProfileDefined())
      result.icc.assign(image->iccProfile()->pData_, image->iccProfile()->pData_ + image->iccProfile()->size_);
    result.opened = true;
  } catch (const std::exception&) {
  }
  return result;
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::string MetadataData(const std::string& name) {
  return (std::filesystem::path(SPINDRA_TEST_DATA) / "metadata" / name).string();
}

// A 24-bit picture whose every pixel differs from its neighbours in a way a turn or mirror
// shows: B = 4x, G = 5y, R = 128 + x - y (mod 256).
inline BitmapPtr PatternBitmap(int width, int height) {
  BitmapPtr bitmap = CreateBitmap(width, height, 24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->RowFromBottom(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(4 * x);
      row[3 * x + 1] = static_cast<std::uint8_t>(5 * y);
      row[3 * x + 2] = static_cast<std::uint8_t>(128 + x - y);
    }
  }
  return bitmap;
}

// B, G, R of the pixel at column x, row y counted from the top of a 24- or 32-bit bitmap.
inline std::array<int, 3> TopPixel(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.RowFromBottom(bitmap.height - 1 - y) + x * (bitmap.BitsPerPixel() / 8);
  return {p[0], p[1], p[2]};
}
