// The PNG writer's image data beside libpng's own at its defaults (its adaptive filter choice,
// zlib level 6), on a corpus: the size of each, and the time each takes on one thread.
//
//   bench_PngSizeBench [PICTURE_OR_FOLDER...]
// With no arguments: the shared PNG and JPEG corpora. Any picture the program reads may be
// named; folders are walked. Prints one line a picture and the totals; the ratio that matters
// is ours / libpng in bytes (the size bound) and in time (one thread each).

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "formats/FormatTable.h"
#include "formats/detail/PngDeflate.h"
#include "formats/detail/RgbRows.h"
#include "formats/RowSource.h"
#include "formats/detail/WritableBitmap.h"

namespace fs = std::filesystem;

namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void NoFlush(png_structp) {}

// The bytes of the image data in a PNG file.
std::size_t IdatBytes(const std::string& file) {
  std::size_t size = 0;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    if (file.compare(at + 4, 4, "IDAT") == 0) size += length;
    at += 12 + length;
  }
  return size;
}

// The bytes of the image data of libpng's file of the bitmap, every setting at its default.
std::size_t LibpngBytes(const Bitmap& bitmap, bool alpha) {
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width) * 4);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &file, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    if (alpha)
      ConvertRowTo32(bitmap, MemoryRowFromTop(bitmap, y), row.data());
    else
      ConvertRowTo24(bitmap, MemoryRowFromTop(bitmap, y), row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return IdatBytes(file);
}

// The image data ours makes on one thread.
std::size_t OurBytes(const Bitmap& bitmap, bool alpha) {
  BitmapRows rows(bitmap);
  PngDeflater deflater(rows, FileLayoutOf(bitmap.format, false, alpha, true), 1);
  std::size_t size = 0;
  while (!deflater.Done()) {
    if (!deflater.CompressNext()) return 0;
    for (std::size_t i = 0; i < deflater.PieceCount(); ++i) size += deflater.PieceSize(i);
  }
  return size;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> roots;
  for (int i = 1; i < argc; ++i) roots.emplace_back(argv[i]);
  if (roots.empty()) {
    roots.emplace_back(SPINDRA_SHARED_TESTDATA "/png");
    roots.emplace_back(SPINDRA_SHARED_TESTDATA "/jpeg");
  }
  std::vector<std::string> paths;
  for (const std::string& root : roots) {
    if (fs::is_directory(root)) {
      for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) paths.push_back(entry.path().string());
    } else {
      paths.push_back(root);
    }
  }
  std::sort(paths.begin(), paths.end());
  std::size_t libpngTotal = 0, ourTotal = 0;
  double libpngTime = 0, ourTime = 0, worst = 0;
  std::string worstPath;
  int pictures = 0;
  for (const std::string& path : paths) {
    const LoadedPicture loaded = FormatOf(FileTypeFromPath(path)).read(path);
    // 8-bit colour pictures, which both writers take alike (16-bit and grey ones keep their own layout).
    if (!loaded.bitmap || !HasAllRows(*loaded.bitmap) ||
        (loaded.bitmap->format != kBgr8 && loaded.bitmap->format != kBgra8))
      continue;
    const Bitmap& bitmap = *loaded.bitmap;
    // As the writer does: an opaque picture is written without its alpha channel.
    BitmapRows rows(bitmap);
    const bool alpha = !rows.Opaque(1);
    auto start = std::chrono::steady_clock::now();
    const std::size_t reference = LibpngBytes(bitmap, alpha);
    const double referenceTime = Seconds(start);
    start = std::chrono::steady_clock::now();
    const std::size_t ours = OurBytes(bitmap, alpha);
    const double ourTimeHere = Seconds(start);
    if (reference == 0 || ours == 0) continue;
    ++pictures;
    libpngTotal += reference;
    ourTotal += ours;
    libpngTime += referenceTime;
    ourTime += ourTimeHere;
    const double ratio = static_cast<double>(ours) / static_cast<double>(reference);
    if (ratio > worst) {
      worst = ratio;
      worstPath = path;
    }
    std::printf("%10zu %10zu %7.4f %8.3f %8.3f  %dx%d %s\n", reference, ours, ratio, referenceTime, ourTimeHere,
                bitmap.width, bitmap.height, fs::path(path).filename().c_str());
  }
  std::printf("\n%d pictures: libpng %zu bytes in %.3f s, ours %zu bytes in %.3f s\n", pictures, libpngTotal,
              libpngTime, ourTotal, ourTime);
  if (libpngTotal > 0 && libpngTime > 0)
    std::printf("size ours / libpng %.4f (worst %.4f, %s), time ours / libpng %.3f\n",
                static_cast<double>(ourTotal) / static_cast<double>(libpngTotal), worst, worstPath.c_str(),
                ourTime / libpngTime);
  return 0;
}
