// The writers and readers on the picture of the road benchmark (6000 x 4000 turned 30 degrees
// with grow: 46.5 Mpx, 32 bits, transparent corners), one thread and every core, beside what
// the libraries do on their own in one thread (the way the codecs were driven before they
// were spread over the cores), beside the bare cost of writing the same bytes with an fsync
// (what `dd bs=1M conv=fsync` does) and beside cjpeg and djpeg where they are installed.
//
//   bench_CodecBench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// Files go to $SPINDRA_BENCH_DIR (default: the current folder) and are removed after.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "BenchSupport.h"
#include "formats/Bmp.h"
#include "platform/ThreadBudget.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "formats/detail/WritableBitmap.h"
#include "imaging/Rotate.h"

namespace {

// The cores this process may use (its affinity and CPU quota), as the program itself counts them.
int AllThreads() { return MachineThreadBudget(); }

std::string Scratch(const char* name) {
  const char* dir = std::getenv("SPINDRA_BENCH_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

// A smooth picture with a little grain, as a photograph compresses, turned as the road turns.
const Bitmap& Turned(bool opaque) {
  static BitmapPtr turned[2];
  BitmapPtr& slot = turned[opaque ? 1 : 0];
  if (slot) return *slot;
  BitmapPtr source = CreateBitmap(6000, 4000, 24, PixelBuffer::Init::Uninitialized);
  std::uint32_t seed = 1;
  for (std::int32_t y = 0; y < source->height; ++y) {
    std::uint8_t* row = source->MemoryRow(y);
    for (std::int32_t x = 0; x < source->width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 29);
      row[3 * x] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.003) + grain);
      row[3 * x + 1] = static_cast<std::uint8_t>(128 + 90 * std::cos(y * 0.004 + x * 0.001) + grain);
      row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 40 + grain);
    }
  }
  slot = RotateBitmap(source.get(), 30 * std::numbers::pi / 180, SizeRule::Grow);
  if (opaque) {
    BitmapPtr flat = CreateBitmap(slot->width, slot->height, 24);
    for (std::int32_t y = 0; y < slot->height; ++y) ConvertRowTo24(*slot, y, flat->MemoryRow(y));
    slot = std::move(flat);
  }
  return *slot;
}

// The cast comes first so that the product is computed in 64 bits.
std::uint64_t Pixels(const Bitmap& b) { return static_cast<std::uint64_t>(b.width) * b.height; }

using Saver = PictureWriter;

void BM_Save(benchmark::State& state, Saver save, const char* name, bool opaque, int threads) {
  const Bitmap& picture = Turned(opaque);
  SetThreadBudget(threads);
  const std::string path = Scratch(name);
  for (auto _ : state)
    if (!SaveBitmap(save, path, picture, SaveOptions{})) state.SkipWithError("save failed");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::remove(path.c_str());
  SetThreadBudget(0);
  SetPixelsPerIteration(state, Pixels(picture));
}

using Loader = LoadedPicture (*)(const std::string&);

void BM_Load(benchmark::State& state, Saver save, Loader load, const char* name, bool opaque, int threads,
             int saveThreads = 0) {
  const Bitmap& picture = Turned(opaque);
  const std::string path = Scratch(name);
  SetThreadBudget(saveThreads);
  if (!SaveBitmap(save, path, picture, SaveOptions{})) state.SkipWithError("save failed");
  SetThreadBudget(threads);
  for (auto _ : state) {
    LoadedPicture loaded = load(path);
    if (!loaded.bitmap) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded.bitmap.get());
  }
  std::remove(path.c_str());
  SetThreadBudget(0);
  SetPixelsPerIteration(state, Pixels(picture));
}

void Sync(std::FILE* file) {
  // fsync only covers what the kernel has received, so the C library's buffer has to be flushed
  // first.
  std::fflush(file);
  fsync(fileno(file));
}

// libpng's own writer at its defaults, row by row on one thread.
void BM_PngLibpngOneThread(benchmark::State& state) {
  const Bitmap& picture = Turned(false);
  const std::string path = Scratch("libpng.png");
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(picture.width));
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The converted rows hold blue first while PNG stores red first; libpng swaps the two as it
    // writes each row.
    png_set_bgr(png);
    for (std::int32_t y = 0; y < picture.height; ++y) {
      // PNG takes its rows from the top down, so y counts from the top and is mapped to the row's
      // place in memory.
      ConvertRowTo32(picture, MemoryRowFromTop(picture, y), row.data());
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Destroying the write struct leaves the FILE open, so it can still be synced here. The sync
    // is part of the timed iteration.
    Sync(out);
    std::fclose(out);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::remove(path.c_str());
  SetPixelsPerIteration(state, Pixels(picture));
}

// libtiff's scanline writer, LZW strips of one row, on one thread.
void BM_TiffLibtiffOneThread(benchmark::State& state) {
  const Bitmap& picture = Turned(false);
  const std::string path = Scratch("libtiff.tif");
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(picture.width));
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    // The tags have to be set before the first scanline, because they determine how libtiff lays
    // out and compresses the strips.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (std::int32_t y = 0; y < picture.height; ++y) {
      ConvertRowTo32(picture, MemoryRowFromTop(picture, y), row.data());
      TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
    // TIFFClose writes the directory and closes the file, so it is opened again to get a
    // descriptor for fsync. Syncing before the close would miss the directory.
    const int fd = open(path.c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
  }
  std::remove(path.c_str());
  SetPixelsPerIteration(state, Pixels(picture));
}

// The floor of any writer: the bytes of the BMP file, 1 MiB a write, then fsync.
void BM_DdOfBmpBytes(benchmark::State& state) {
  const Bitmap& picture = Turned(false);
  const std::string path = Scratch("dd.bin");
  // The file is 54 bytes longer than the pixel data, which is why the loop below has to limit its
  // read offset.
  const std::size_t total = picture.pixels.size() + 54;
  std::vector<std::uint8_t> block(std::size_t{1} << 20, 7);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; done < total; done += block.size()) {
      const std::size_t n = std::min(block.size(), total - done);
      // The offset is pulled back so that a write never reads past the pixels. With 3,145,728
      // pixel bytes the total is 3,145,782: the fourth write has 54 bytes left and reads from
      // 3,145,674 instead of 3,145,728.
      if (write(fd, picture.pixels.data() + std::min(done, picture.pixels.size() - n), n) < 0) break;
    }
    fsync(fd);
    close(fd);
  }
  std::remove(path.c_str());
  SetPixelsPerIteration(state, Pixels(picture));
}

// The picture as a PPM, cjpeg's input.
void WritePpm(const Bitmap& picture, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(picture.width));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    ConvertRowTo24(picture, MemoryRowFromTop(picture, y), row.data());
    // PPM wants red first, so the first and third byte of each pixel change places. Rows are
    // packed without padding, three bytes a pixel.
    for (std::size_t i = 0; i < row.size(); i += 3) std::swap(row[i], row[i + 2]);
    std::fwrite(row.data(), 1, row.size(), out);
  }
  // Closing flushes the last rows, so cjpeg, a separate process, finds the whole picture.
  std::fclose(out);
}

// Syncs a file that another process wrote. fsync works on the file behind the descriptor, so it
// also covers data that was written through a different one.
void SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  fsync(fd);
  close(fd);
}

// The floor of the PNG writer: pigz on one thread at zlib's level 6 compressing the rows the
// writer compresses (R, G, B, A, top row first, before any filtering), then one fsync.
void BM_PigzOfPngBytes(benchmark::State& state) {
  const Bitmap& picture = Turned(false);
  const std::string raw = Scratch("pigz-in.raw"), packed = Scratch("pigz-out.gz");
  {
    std::FILE* out = std::fopen(raw.c_str(), "wb");
    std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(picture.width));
    for (std::int32_t y = 0; y < picture.height; ++y) {
      ConvertRowTo32(picture, MemoryRowFromTop(picture, y), row.data());
      for (std::size_t i = 0; i < row.size(); i += 4) std::swap(row[i], row[i + 2]);
      std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
  }
  const std::string command = "pigz -p 1 -6 -c " + raw + " > " + packed;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("pigz failed");
    SyncFile(packed);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(packed));
  std::remove(raw.c_str());
  std::remove(packed.c_str());
  SetPixelsPerIteration(state, Pixels(picture));
}

// libjpeg-turbo's own programs on the same picture: cjpeg at the writer's settings followed
// by one fsync, and djpeg decoding to nowhere.
void BM_Cjpeg(benchmark::State& state) {
  const Bitmap& picture = Turned(true);
  const std::string ppm = Scratch("cjpeg-in.ppm"), jpg = Scratch("cjpeg.jpg");
  // The input is written once before the loop, so its cost is not part of the cjpeg row.
  WritePpm(picture, ppm);
  const std::string command = "cjpeg -quality 100 -baseline -dct int -sample 2x2 -outfile " + jpg + " " + ppm;
  for (auto _ : state) {
    // The time includes starting a shell and the program, besides the encoding itself.
    if (std::system(command.c_str()) != 0) state.SkipWithError("cjpeg failed");
    SyncFile(jpg);
  }
  std::remove(ppm.c_str());
  std::remove(jpg.c_str());
  SetPixelsPerIteration(state, Pixels(picture));
}

void BM_Djpeg(benchmark::State& state) {
  const Bitmap& picture = Turned(true);
  const std::string jpg = Scratch("djpeg.jpg");
  SetThreadBudget(1);  // the file of JpegLoadPlain
  if (!SaveBitmap(SaveJpeg, jpg, picture, SaveOptions{})) state.SkipWithError("save failed");
  SetThreadBudget(0);
  const std::string command = "djpeg -bmp -outfile /dev/null " + jpg;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
  std::remove(jpg.c_str());
  SetPixelsPerIteration(state, Pixels(picture));
}

void Register() {
  const int all = AllThreads();
  std::vector<benchmark::internal::Benchmark*> rows;
  for (int threads : {1, all}) {
    const std::string t = threads == 1 ? "/one" : "/all";
    rows.push_back(benchmark::RegisterBenchmark(("PngSave" + t).c_str(), BM_Save, SavePng, "bench.png", false, threads));
    rows.push_back(benchmark::RegisterBenchmark(("TiffSave" + t).c_str(), BM_Save, SaveTiff, "bench.tif", false, threads));
    rows.push_back(benchmark::RegisterBenchmark(("TiffLoad" + t).c_str(), BM_Load, SaveTiff, LoadTiff, "bench-load.tif",
                                                false, threads, 0));
  }
  rows.push_back(benchmark::RegisterBenchmark("PngSave/libpng", BM_PngLibpngOneThread));
  rows.push_back(benchmark::RegisterBenchmark("TiffSave/libtiff", BM_TiffLibtiffOneThread));
  rows.push_back(benchmark::RegisterBenchmark("BmpSave/one", BM_Save, SaveBmp, "bench.bmp", false, 1));
  rows.push_back(benchmark::RegisterBenchmark("BmpSave/dd", BM_DdOfBmpBytes));
  for (int threads : {1, all}) {
    const std::string t = threads == 1 ? "/one" : "/all";
    rows.push_back(benchmark::RegisterBenchmark(("JpegSave" + t).c_str(), BM_Save, SaveJpeg, "bench.jpg", true, threads));
    // A file saved on every core has a restart marker after every row of blocks; one saved on
    // one thread has none.
    rows.push_back(benchmark::RegisterBenchmark(("JpegLoadRestarts" + t).c_str(), BM_Load, SaveJpeg, LoadJpeg,
                                                "bench-load.jpg", true, threads, all));
    rows.push_back(benchmark::RegisterBenchmark(("JpegLoadPlain" + t).c_str(), BM_Load, SaveJpeg, LoadJpeg,
                                                "bench-load-plain.jpg", true, threads, 1));
  }
  if (std::system("command -v pigz > /dev/null") == 0)
    rows.push_back(benchmark::RegisterBenchmark("PngSave/pigz", BM_PigzOfPngBytes));
  if (std::system("command -v cjpeg djpeg > /dev/null") == 0) {
    rows.push_back(benchmark::RegisterBenchmark("JpegSave/cjpeg", BM_Cjpeg));
    rows.push_back(benchmark::RegisterBenchmark("JpegLoad/djpeg", BM_Djpeg));
  }
  for (auto* row : rows) row->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return RunWithRatios(argc, argv,
                       {{"/all", "/one", "every core / one thread"},
                        {"PngSave/one", "PngSave/libpng", "spindra one thread / libpng"},
                        {"PngSave/all", "PngSave/libpng", "spindra every core / libpng"},
                        {"PngSave/one", "PngSave/pigz", "spindra one thread / pigz -p1 -6"},
                        {"TiffSave/one", "TiffSave/libtiff", "spindra one thread / libtiff"},
                        {"TiffSave/all", "TiffSave/libtiff", "spindra every core / libtiff"},
                        {"BmpSave/one", "BmpSave/dd", "spindra / dd"},
                        {"JpegSave/one", "JpegSave/cjpeg", "spindra / cjpeg + fsync"},
                        {"JpegLoadPlain/one", "JpegLoad/djpeg", "spindra / djpeg"},
                        {"JpegLoadPlain/all", "JpegLoad/djpeg", "spindra every core / djpeg"},
                        {"JpegLoadRestarts/all", "JpegLoad/djpeg", "spindra every core / djpeg"}});
}
