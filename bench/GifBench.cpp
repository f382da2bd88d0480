// The GIF export (palette reduction, LZW, file) and import of a 4000 x 3000 photo-like picture.
//
//   bench_GifBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "gif/Gif.h"

namespace {

// Both benchmarks share one picture, built on first use, and one temporary file whose name carries
// the process id, so that two runs at once do not write over each other. The load benchmark saves
// its own input before timing starts and therefore works when run alone. The save benchmark leaves
// its file behind, which is why main removes it once more at the end.
constexpr int kWidth = 4000, kHeight = 3000;

// Smooth gradients and soft blobs with some sensor noise: many colours, long runs of similar
// ones, as a photograph has.
BitmapPtr MakePhotoLike() {
  // The buffer may start uninitialized because the loops write all four bytes of each pixel.
  BitmapPtr b = CreateBitmap(kWidth, kHeight, 32, PixelBuffer::Init::Uninitialized);
  // The fixed seed gives each run the same picture, so timings stay comparable.
  std::mt19937 rng(2024);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = b->MemoryRow(y);
    for (int x = 0; x < kWidth; ++x) {
      const double u = x / static_cast<double>(kWidth), v = y / static_cast<double>(kHeight);
      const double blob = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 12.0);
      const double r = 200 * u + 50 * blob + 20 * std::sin(v * 17.0) + noise(rng);
      const double g = 80 + 120 * v * (1 - u) + 60 * blob + noise(rng);
      const double bl = 60 + 150 * (1 - v) + 30 * std::cos(u * 11.0) + noise(rng);
      // The sums can leave the byte range: red nears -20 at the left edge where the sine is -1,
      // before blob and noise. Converting such a double to a byte is undefined, hence the clamp
      // first.
      auto clamp = [](double c) { return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
      row[4 * x] = clamp(bl);
      row[4 * x + 1] = clamp(g);
      row[4 * x + 2] = clamp(r);
      row[4 * x + 3] = 255;
    }
  }
  return b;
}

const Bitmap& Picture() {
  static BitmapPtr picture = MakePhotoLike();
  return *picture;
}

std::string TempPath() {
  static std::string path = "/tmp/spindra-gif-bench-" + std::to_string(getpid()) + ".gif";
  return path;
}

void BM_SaveGif(benchmark::State& state) {
  // Fetched before the loop, so building the picture is not timed.
  const Bitmap& picture = Picture();
  for (auto _ : state) {
    if (!SaveGif(TempPath(), picture, kNoColor)) state.SkipWithError("SaveGif failed");
  }
  SetPixelsPerIteration(state, static_cast<std::uint64_t>(kWidth) * kHeight);
}
BENCHMARK(BM_SaveGif)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadGif(benchmark::State& state) {
  if (!SaveGif(TempPath(), Picture(), kNoColor)) {
    state.SkipWithError("SaveGif failed");
    return;
  }
  for (auto _ : state) {
    ColorRef transparent = 0;
    BitmapPtr b = LoadGif(TempPath(), &transparent);
    if (!b) state.SkipWithError("LoadGif failed");
    benchmark::DoNotOptimize(b.get());
  }
  SetPixelsPerIteration(state, static_cast<std::uint64_t>(kWidth) * kHeight);
  std::remove(TempPath().c_str());
}
BENCHMARK(BM_LoadGif)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = RunWithRatios(argc, argv, {});
  std::remove(TempPath().c_str());
  return result;
}
