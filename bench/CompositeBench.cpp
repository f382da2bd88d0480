// The backdrop and composite that every canvas paint and every save with a background runs:
// the checkerboard, a solid colour backdrop, and a 32-bit rendering composited onto a 32-bit
// and onto a 24-bit backdrop, at the size of a 6000 x 4000 picture turned 30 degrees. Beside
// them, copying the same bytes with memcpy shows what memory speed is here.

#include <cstring>

#include "BenchSupport.h"
#include "imaging/BitmapOps.h"
#include "imaging/CpuFeatures.h"

namespace {

constexpr std::int32_t kWidth = 7196, kHeight = 6464;
constexpr std::uint64_t kPixels = static_cast<std::uint64_t>(kWidth) * kHeight;

const Bitmap& Rendering() {
  static BitmapPtr b = MakeNoiseBitmap(kWidth, kHeight, 32);
  return *b;
}

void BM_Checkerboard(benchmark::State& state) {
  for (auto _ : state) {
    BitmapPtr b = CreateBackgroundBitmap(kWidth, kHeight, kNoColor);
    benchmark::DoNotOptimize(b->pixels.data());
  }
  SetPixelsPerIteration(state, kPixels);
}

void BM_ColourBackdrop(benchmark::State& state) {
  for (auto _ : state) {
    BitmapPtr b = CreateBackgroundBitmap(kWidth, kHeight, MakeColorRef(10, 20, 30));
    benchmark::DoNotOptimize(b->pixels.data());
  }
  SetPixelsPerIteration(state, kPixels);
}

void BM_Composite(benchmark::State& state, int depth, bool vector) {
  SetVectorKernelsAllowed(vector);
  const Bitmap& source = Rendering();
  BitmapPtr destination = depth == 32 ? CreateBackgroundBitmap(kWidth, kHeight, kNoColor)
                                      : CreateBackgroundBitmap(kWidth, kHeight, MakeColorRef(10, 20, 30));
  for (auto _ : state) {
    // In place; the values change, the work does not.
    benchmark::DoNotOptimize(AlphaBlendOnto(*destination, source));
    benchmark::DoNotOptimize(destination->pixels.data());
  }
  SetVectorKernelsAllowed(true);
  SetPixelsPerIteration(state, kPixels);
}

void BM_Memcpy(benchmark::State& state) {
  const Bitmap& source = Rendering();
  BitmapPtr destination = CreateBitmap(kWidth, kHeight, 32);
  for (auto _ : state) {
    std::memcpy(destination->pixels.data(), source.pixels.data(), source.pixels.size());
    benchmark::DoNotOptimize(destination->pixels.data());
  }
  SetPixelsPerIteration(state, kPixels);
}

}  // namespace

BENCHMARK(BM_Checkerboard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourBackdrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Composite, 32bit_vector, 32, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Composite, 32bit_portable, 32, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Composite, 24bit_vector, 24, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Composite, 24bit_portable, 24, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  return RunWithRatios(argc, argv,
                       {{"BM_Composite/32bit_vector", "BM_Memcpy", "composite 32 / memcpy"},
                        {"BM_Composite/24bit_vector", "BM_Memcpy", "composite 24 / memcpy"},
                        {"BM_Checkerboard", "BM_Memcpy", "checkerboard / memcpy"},
                        {"_vector", "_portable", "vector / portable"}});
}
