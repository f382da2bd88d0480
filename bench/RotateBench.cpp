// The rotation engine on the three standard pictures, one thread and all threads, beside
// OpenCV's warpAffine (bilinear, 4-channel source, a new output each call) when it is
// installed, and beside the cost of merely writing a fresh output once; and one thread's cost
// per output pixel at 1 and 30 degrees (and 5 and 60 at 12 megapixels) for 12 and 250
// megapixels, beside OpenCV on the same 24-bit photo (Flat/, FlatOpenCV/, about 5 GB).
//
//   bench_RotateBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   bench_RotateBench --benchmark_filter=Flat

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "BenchSupport.h"
#include "imaging/Rotate.h"
#include "platform/ThreadBudget.h"
#include "imaging/RotateGeometry.h"

#ifdef SPINDRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Picture {
  int width, height;
  double degrees;
};

const Picture kPictures[] = {{6000, 4000, 30}, {1920, 1080, 10}, {7952, 5304, 1}};

const Bitmap& Source(int index) {
  static BitmapPtr sources[std::size(kPictures)];
  if (!sources[index]) sources[index] = MakeNoiseBitmap(kPictures[index].width, kPictures[index].height, 32);
  return *sources[index];
}

// The same noise in 24 bits: the engine reads it where it lies, with no 32-bit copy.
const Bitmap& Source24(int index) {
  static BitmapPtr sources[std::size(kPictures)];
  if (!sources[index]) {
    const Bitmap& wide = Source(index);
    sources[index] = CreateBitmap(wide.width, wide.height, 24, PixelBuffer::Init::Uninitialized);
    for (std::int32_t y = 0; y < wide.height; ++y) ConvertRowTo24(wide, y, sources[index]->MemoryRow(y));
  }
  return *sources[index];
}

double Radians(int index) { return kPictures[index].degrees * std::numbers::pi / 180.0; }

// The cores this process may use (its affinity and CPU quota), as the program itself counts them.
int AllThreads() { return MachineThreadBudget(); }

void BM_Spindra(benchmark::State& state, int index, int threads, bool bits24) {
  SetThreadBudget(threads);
  const Bitmap& source = bits24 ? Source24(index) : Source(index);
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    BitmapPtr out = RotateBitmap(&source, Radians(index), SizeRule::Grow);
    if (!out) {
      state.SkipWithError("RotateBitmap failed");
      break;
    }
    pixels = static_cast<std::uint64_t>(out->width) * static_cast<std::uint64_t>(out->height);
    benchmark::DoNotOptimize(out->pixels.data());
  }
  SetThreadBudget(0);
  SetPixelsPerIteration(state, pixels);
}

// The floor: a fresh output of the same size written once, and the source read once.
void BM_WriteOnce(benchmark::State& state, int index) {
  const Bitmap& source = Source(index);
  RotationGeometry g;
  ComputeRotationGeometry(source.width, source.height, Radians(index), SizeRule::Grow, &g);
  const std::size_t bytes = 4 * static_cast<std::size_t>(g.outputWidth) * static_cast<std::size_t>(g.outputHeight);
  for (auto _ : state) {
    PixelBuffer out;
    out.Allocate(bytes, PixelBuffer::Init::Uninitialized);
    std::memset(out.data(), 0, bytes);
    const auto* words = reinterpret_cast<const std::uint64_t*>(source.pixels.data());
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < source.pixels.size() / 8; ++i) sum += words[i];
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(out.data());
  }
  SetPixelsPerIteration(state, static_cast<std::uint64_t>(g.outputWidth) * static_cast<std::uint64_t>(g.outputHeight));
}

#ifdef SPINDRA_HAVE_OPENCV
// The same mapping as ours: output (i, j) reads the source at u = a i + b j + c,
// v = d i + e j + f, both images in the same row order.
cv::Mat InverseMap(const RotationGeometry& g) {
  const double kc = g.kc / double{kTurnFactorOne}, ks = g.ks / double{kTurnFactorOne};
  const double scx = (g.sourceWidth - 1) / 2.0, scy = (g.sourceHeight - 1) / 2.0;
  const double ocx = (g.outputWidth - 1) / 2.0, ocy = (g.outputHeight - 1) / 2.0;
  return (cv::Mat_<double>(2, 3) << kc, ks, scx - ocx * kc - ocy * ks,  //
          -ks, kc, scy + ocx * ks - ocy * kc);
}

// Times OpenCV's bilinear warp of `src` by the engine's map, into the engine's output size.
void TimeWarp(benchmark::State& state, const cv::Mat& src, const RotationGeometry& g) {
  const cv::Mat map = InverseMap(g);
  for (auto _ : state) {
    cv::Mat dst;  // a new output each call, as RotateBitmap makes a new bitmap
    cv::warpAffine(src, dst, map, cv::Size(g.outputWidth, g.outputHeight), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    benchmark::DoNotOptimize(dst.data);
  }
  cv::setNumThreads(-1);
  SetPixelsPerIteration(state, static_cast<std::uint64_t>(g.outputWidth) * static_cast<std::uint64_t>(g.outputHeight));
}

void BM_OpenCV(benchmark::State& state, int index, int threads) {
  cv::setNumThreads(threads);
  const Bitmap& source = Source(index);
  RotationGeometry g;
  ComputeRotationGeometry(source.width, source.height, Radians(index), SizeRule::Grow, &g);
  const cv::Mat src(source.height, source.width, CV_8UC4, const_cast<std::uint8_t*>(source.pixels.data()));
  TimeWarp(state, src, g);
}
#endif

// Small pictures, where waking the other threads can cost more than it saves: the thread
// count the engine picks for itself beside one thread.
void BM_Small(benchmark::State& state, int side, int threads) {
  static BitmapPtr sources[2048];
  if (!sources[side]) sources[side] = MakeNoiseBitmap(side, side, 32);
  SetThreadBudget(threads);
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    BitmapPtr out = RotateBitmap(sources[side].get(), 10 * std::numbers::pi / 180, SizeRule::Grow);
    pixels = static_cast<std::uint64_t>(out->width) * static_cast<std::uint64_t>(out->height);
    benchmark::DoNotOptimize(out->pixels.data());
  }
  SetThreadBudget(0);
  SetPixelsPerIteration(state, pixels);
}

// One thread's cost per pixel at a shallow and a steep angle, for a 12- and a 250-megapixel
// photo as a camera's JPEG loads (24 bits): it should hardly grow with either. The 12-megapixel
// photo is also turned by 5 degrees, where most groups of neighbouring outputs straddle two
// source rows, and 60, where an output row crosses more source rows than columns.
struct FlatCase {
  const char* name;
  int width, height;
  std::vector<double> degrees;
};
const FlatCase kFlatCases[] = {{"12Mpx", 4240, 2832, {1, 5, 30, 60}}, {"250Mpx", 19365, 12910, {1, 30}}};

const Bitmap& FlatSource(int index) {
  static BitmapPtr sources[std::size(kFlatCases)];
  if (!sources[index]) sources[index] = MakeNoiseBitmap(kFlatCases[index].width, kFlatCases[index].height, 24);
  return *sources[index];
}

void BM_Flat(benchmark::State& state, int index, double degrees) {
  const Bitmap& source = FlatSource(index);
  SetThreadBudget(1);
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    BitmapPtr out = RotateBitmap(&source, degrees * std::numbers::pi / 180.0, SizeRule::Grow);
    if (!out) {
      state.SkipWithError("RotateBitmap failed");
      break;
    }
    pixels = static_cast<std::uint64_t>(out->width) * static_cast<std::uint64_t>(out->height);
    benchmark::DoNotOptimize(out->pixels.data());
  }
  SetThreadBudget(0);
  SetPixelsPerIteration(state, pixels);
}

#ifdef SPINDRA_HAVE_OPENCV
// OpenCV on the same 24-bit photo and map, one thread (its output stays 3 channels).
void BM_FlatOpenCV(benchmark::State& state, int index, double degrees) {
  cv::setNumThreads(1);
  const Bitmap& source = FlatSource(index);
  RotationGeometry g;
  ComputeRotationGeometry(source.width, source.height, degrees * std::numbers::pi / 180.0, SizeRule::Grow, &g);
  const cv::Mat src(source.height, source.width, CV_8UC3, const_cast<std::uint8_t*>(source.pixels.data()),
                    source.stride);
  TimeWarp(state, src, g);
}
#endif

void Register() {
  for (int c = 0; c < static_cast<int>(std::size(kFlatCases)); ++c)
    for (double degrees : kFlatCases[c].degrees) {
      const std::string name = std::string(kFlatCases[c].name) + "@" + std::to_string(static_cast<int>(degrees)) + "/1thread";
      benchmark::RegisterBenchmark(("Flat/" + name).c_str(), BM_Flat, c, degrees)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef SPINDRA_HAVE_OPENCV
      benchmark::RegisterBenchmark(("FlatOpenCV/" + name).c_str(), BM_FlatOpenCV, c, degrees)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    }
  const int all = AllThreads();
  for (int side : {64, 128, 256, 512, 1024})
    for (int threads : {1, 0})
      benchmark::RegisterBenchmark(("Small/" + std::to_string(side) + (threads == 1 ? "/1thread" : "/allthreads")).c_str(),
                                   BM_Small, side, threads)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
  for (int p = 0; p < static_cast<int>(std::size(kPictures)); ++p) {
    const std::string size = std::to_string(kPictures[p].width) + "x" + std::to_string(kPictures[p].height) + "@" +
                             std::to_string(static_cast<int>(kPictures[p].degrees));
    for (int threads : {1, all}) {
      const std::string t = threads == 1 ? "/1thread" : "/allthreads";
      benchmark::RegisterBenchmark(("Spindra/" + size + t).c_str(), BM_Spindra, p, threads, false)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
      if (p == 0)
        benchmark::RegisterBenchmark(("Spindra24/" + size + t).c_str(), BM_Spindra, p, threads, true)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef SPINDRA_HAVE_OPENCV
      benchmark::RegisterBenchmark(("OpenCV/" + size + t).c_str(), BM_OpenCV, p, threads)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    }
    benchmark::RegisterBenchmark(("WriteOnce/" + size + "/1thread").c_str(), BM_WriteOnce, p)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return RunWithRatios(argc, argv,
                       {{"Spindra/", "OpenCV/", "Spindra / OpenCV, same threads"},
                        {"Flat/", "FlatOpenCV/", "Spindra / OpenCV, 24-bit photo, one thread"},
                        {"250Mpx@", "12Mpx@", "250 / 12 megapixels, same angle"},
                        {"@30/", "@1/", "30 / 1 degrees, same size"},
                        {"Spindra24/", "Spindra/", "24-bit source / 32-bit source"},
                        {"/allthreads", "/1thread", "all threads / one thread"},
                        {"Spindra/", "WriteOnce/", "Spindra / writing the output once, one thread"},
                        {"Spindra/", "WriteOnce/", "Spindra / writing the output once, one thread", "/allthreads",
                         "/1thread"}});
}
