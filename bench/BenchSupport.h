/*
 * Builds repeatable noise pictures and runs the registered benchmarks with a reporter that
 * collects time per pixel. A benchmark leaves its pixel count in a counter through
 * SetPixelsPerIteration; ReportRuns reads it from each finished row, and Finalize prints the
 * collected table and ratios once all rows are in. A row without that counter appears in neither.
 * Comparisons find their rows by name, so renaming a benchmark means changing its comparison as
 * well.
 */
#pragma once
// What the benchmark programs share: random pictures, and a reporter that prints, after the
// usual table, nanoseconds per pixel and the ratio of each row to a chosen baseline row,
// all from the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"

inline BitmapPtr MakeNoiseBitmap(std::int32_t w, std::int32_t h, int bpp) {
  BitmapPtr b = CreateBitmap(w, h, bpp, PixelBuffer::Init::Uninitialized);
  if (!b) return nullptr;
  // The fixed seed gives the same noise in each run, so timings stay comparable.
  std::mt19937 rng(12345);
  auto* words = reinterpret_cast<std::uint32_t*>(b->pixels.data());
  for (std::size_t i = 0; i < b->pixels.size() / 4; ++i) words[i] = rng();
  return b;
}

// Set by each benchmark: how many output pixels one iteration makes.
inline void SetPixelsPerIteration(benchmark::State& state, std::uint64_t pixels) {
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(pixels));
  // The inverted rate is seconds per pixel, which the console shortens with a prefix: 2,000,000
  // pixels in 0.01 s show as 5n.
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(pixels),
                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // A row whose name contains `from` (and `alsoFrom`, when given) is compared with the row
  // named the same but for `to` (and `alsoTo`).
  struct Comparison {
    Comparison(std::string f, std::string t, std::string l, std::string af = {}, std::string at = {})
        : from(std::move(f)), to(std::move(t)), label(std::move(l)), alsoFrom(std::move(af)), alsoTo(std::move(at)) {}
    std::string from, to, label, alsoFrom, alsoTo;
  };
  explicit RatioReporter(std::vector<Comparison> comparisons) : comparisons_(std::move(comparisons)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Of the aggregates only the median is used; mean and deviation rows are skipped.
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      std::string name = run.benchmark_name();
      // Cutting "_median" off gives the name of the single repetitions, so the median, reported
      // after them, replaces their value.
      if (run.run_type == Run::RT_Aggregate) name = name.substr(0, name.rfind('_'));
      const auto pixels = run.counters.find("pixels");
      if (pixels == run.counters.end() || pixels->second.value <= 0) continue;
      // The time is per iteration in the row's own unit: 250 ms become 0.25 s, and over 50,000,000
      // pixels that makes 5 ns each.
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      nsPerPixel_[name] = seconds * 1e9 / pixels->second.value;
      order_.push_back(name);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-58s %10s\n", "benchmark (real time)", "ns/pixel");
    std::vector<std::string> seen;
    for (const std::string& name : order_) {
      bool dup = false;
      // Repetitions add the same name several times; only its first place in the order is kept.
      for (const std::string& s : seen) dup |= s == name;
      if (dup) continue;
      seen.push_back(name);
      std::printf("%-58s %10.3f\n", name.c_str(), nsPerPixel_[name]);
    }
    std::printf("\n");
    for (const std::string& name : seen)
      for (const Comparison& c : comparisons_) {
        const std::size_t at = name.find(c.from);
        if (at == std::string::npos) continue;
        std::string other = name;
        // With "/all" to "/one", "PngSave/all" looks up "PngSave/one". The rest of the name has to
        // match exactly, otherwise no ratio is printed.
        other.replace(at, c.from.size(), c.to);
        if (!c.alsoFrom.empty()) {
          const std::size_t also = other.find(c.alsoFrom);
          if (also == std::string::npos) continue;
          other.replace(also, c.alsoFrom.size(), c.alsoTo);
        }
        const auto it = nsPerPixel_.find(other);
        if (it == nsPerPixel_.end() || it->second <= 0) continue;
        // The ratio is this row's time over the other's, so below 1 this row is the faster.
        std::printf("%-58s %8.3f  (%s)\n", name.c_str(), nsPerPixel_[name] / it->second, c.label.c_str());
      }
  }

 private:
  std::vector<Comparison> comparisons_;
  std::map<std::string, double> nsPerPixel_;
  std::vector<std::string> order_;
};

inline int RunWithRatios(int argc, char** argv, std::vector<RatioReporter::Comparison> comparisons) {
  benchmark::Initialize(&argc, argv);
  // A mistyped flag ends the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(comparisons));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
