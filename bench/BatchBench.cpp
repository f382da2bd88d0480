// A batch of 200 mixed photos (JPEG, PNG, TIFF, BMP and GIF, 1 to 12 megapixels) turned by 30
// degrees and saved into a folder, as `spindra-cli rotate --output-dir` runs it, on 2 cores and
// on all this process may use (15 here): the process is held to that many cores and given that
// many threads. Then a list of 1,000 photos (the 200 under five names each, shuffled, read
// through --from-list) on all the cores,
// and, when a Slurm cluster is there (bench/slurm-array.sh starts one on this machine), the
// same list split over a job array of 4 tasks by packaging/slurm/spindra-array.sbatch.
//
// The ratios after the table: the speed-up of all the cores over 2; the 1,000-photo list's time per
// pixel over the 200 photos' (1.00: the same photos per second); the array's over one batch
// on all the cores. "cpu %" is the share of the cores' time the batch kept busy; "wanted %"
// adds the time its threads waited for a core another program held, so that on a loaded
// machine it still says whether the batch itself let a core idle (100 or more: never). The photos
// and outputs live in the temporary folder ($TMPDIR): on a disk every save's fsync weighs in,
// on tmpfs the pipeline alone is measured.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <numbers>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/Options.h"
#include "formats/FormatTable.h"
#include "platform/ThreadBudget.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 200;
constexpr int kListCopies = 5;  // the 1,000-photo list

struct PhotoKind {
  ImageFileType type;
  const char* extension;
  std::int32_t width, height;
};

// Mostly JPEG, as cameras and phones give them, in the sizes they come in.
constexpr PhotoKind kKinds[] = {
    {kFileTypeJpeg, "jpg", 4000, 3000}, {kFileTypeJpeg, "jpg", 2048, 1536}, {kFileTypeJpeg, "jpg", 1536, 2048},
    {kFileTypePng, "png", 1600, 1200},  {kFileTypeJpeg, "jpg", 3000, 2000}, {kFileTypeTiff, "tif", 2048, 1536},
    {kFileTypeBmp, "bmp", 1600, 1200},  {kFileTypeJpeg, "jpg", 1280, 960},  {kFileTypeGif, "gif", 1024, 768},
    {kFileTypePng, "png", 1200, 1600},
};

// A photo-like picture: smooth light and colour with some grain.
BitmapPtr MakePhoto(std::int32_t width, std::int32_t height, unsigned seed) {
  BitmapPtr photo = CreateBitmap(width, height, 24, PixelBuffer::Init::Uninitialized);
  if (!photo) return nullptr;
  std::mt19937 rng(seed);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = photo->MemoryRow(y);
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned grain = rng() & 15;
      row[3 * x] = static_cast<std::uint8_t>(((x * 200) / width + grain + seed) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>(((y * 180) / height + grain) & 0xFF);
      row[3 * x + 2] = static_cast<std::uint8_t>((((x + y) * 160) / (width + height) + grain) & 0xFF);
    }
  }
  return photo;
}

// The photos, written once into a scratch folder, several at a time.
class PhotoFolder {
 public:
  PhotoFolder() {
    std::string pattern = (fs::temp_directory_path() / "spindra-batch-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directories(root_ / "in");
    std::vector<std::thread> writers;
    const unsigned threads = static_cast<unsigned>(MachineThreadBudget());
    for (unsigned t = 0; t < threads; ++t) {
      writers.emplace_back([this, t, threads] {
        for (int i = static_cast<int>(t); i < kPhotos; i += static_cast<int>(threads)) Write(i);
      });
    }
    for (std::thread& writer : writers) writer.join();
    for (int i = 0; i < kPhotos; ++i) inputs_.push_back(Name(i));
  }
  ~PhotoFolder() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  const std::vector<std::string>& inputs() const { return inputs_; }
  // A list file of the photos under kListCopies names each (hard links), shuffled, written once.
  std::string List() {
    const fs::path list = root_ / "list.txt";
    if (fs::exists(list)) return list.string();
    fs::create_directories(root_ / "listed");
    std::vector<std::string> names;
    for (int copy = 0; copy < kListCopies; ++copy) {
      for (const std::string& input : inputs_) {
        const fs::path name = root_ / "listed" / (std::to_string(copy) + "-" + fs::path(input).filename().string());
        fs::create_hard_link(input, name);
        names.push_back(name.string());
      }
    }
    // In no order of kinds, as an archive's list comes: the kinds repeat every 10 photos, so
    // in that order every other shard of 4 would get both big JPEGs and twice the pixels.
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    std::ofstream file(list);
    for (const std::string& name : names) file << name << "\n";
    return list.string();
  }
  std::uint64_t pixels() const { return pixels_; }
  fs::path root() const { return root_; }

 private:
  std::string Name(int i) const {
    const PhotoKind& kind = kKinds[i % std::size(kKinds)];
    return (root_ / "in" / ("photo" + std::to_string(i) + "." + kind.extension)).string();
  }
  void Write(int i) {
    const PhotoKind& kind = kKinds[i % std::size(kKinds)];
    BitmapPtr photo = MakePhoto(kind.width, kind.height, static_cast<unsigned>(i));
    SaveOptions options;
    options.dpi = 72.0f;
    options.jpegQuality = 90;
    if (!photo || !SaveBitmap(FormatOf(kind.type).write, Name(i), *photo, options)) std::fprintf(stderr, "cannot write %d\n", i);
    pixels_ += static_cast<std::uint64_t>(kind.width) * static_cast<std::uint64_t>(kind.height);
  }

  fs::path root_;
  std::vector<std::string> inputs_;
  std::atomic<std::uint64_t> pixels_{0};
};

// How long this process's threads ran and how long they waited for a core, read from each
// thread's /proc schedstat: a worker that waits for a core wants to run (another program has
// it), one that neither runs nor waits is idle or blocked. Threads end inside a batch, so a
// sampler reads them every few milliseconds and keeps each one's last figures.
class ThreadTimes {
 public:
  ThreadTimes() : baseline_(Read()), sampler_([this] { Sample(); }) {}
  // Seconds run and seconds waited for a core, since the start, by every thread but the sampler.
  std::pair<double, double> Stop() {
    stop_ = true;
    sampler_.join();
    Merge(Read());
    double run = 0, wait = 0;
    for (const auto& [tid, times] : last_) {
      if (tid == samplerTid_) continue;
      const auto before = baseline_.find(tid);
      run += static_cast<double>(times.first - (before == baseline_.end() ? 0 : before->second.first)) / 1e9;
      wait += static_cast<double>(times.second - (before == baseline_.end() ? 0 : before->second.second)) / 1e9;
    }
    return {run, wait};
  }

 private:
  using Times = std::map<long, std::pair<unsigned long long, unsigned long long>>;
  static Times Read() {
    Times times;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ignored)) {
      std::ifstream in(task.path() / "schedstat");
      unsigned long long run = 0, wait = 0;
      if (in >> run >> wait) times[std::stol(task.path().filename().string())] = {run, wait};
    }
    return times;
  }
  void Merge(const Times& now) {
    for (const auto& [tid, times] : now) last_[tid] = times;
  }
  void Sample() {
    samplerTid_ = gettid();
    while (!stop_) {
      Merge(Read());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  Times baseline_, last_;
  std::atomic<bool> stop_{false};
  long samplerTid_ = 0;
  std::thread sampler_;
};

// User and system processor seconds of the whole process so far.
std::pair<double, double> ProcessorSeconds() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

PhotoFolder& Photos() {
  static PhotoFolder folder;
  return folder;
}

// Holds this thread, and the threads it starts, to the first `cores` cores it may use.
bool HoldToCores(int cores) {
  cpu_set_t allowed, chosen;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  return taken == cores && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

void BM_Batch(benchmark::State& state) {
  const int cores = static_cast<int>(state.range(0));
  const bool listed = state.range(1) != kPhotos;
  PhotoFolder& photos = Photos();
  if (photos.inputs().size() != kPhotos) {
    state.SkipWithError("the photos could not be written");
    return;
  }
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  if (!HoldToCores(cores)) {
    state.SkipWithError("this machine has fewer cores");
    return;
  }
  CliOptions options;
  options.angle = 30.0 * std::numbers::pi / 180.0;
  options.threads = cores;
  if (listed) {
    options.fromList = photos.List();
  } else {
    options.inputs = photos.inputs();
  }
  options.outputDir = (photos.root() / "out").string();
  std::FILE* quiet = std::fopen("/dev/null", "w");
  Console console(quiet);
  double user = 0, system = 0, wall = 0, ran = 0, waited = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(*options.outputDir);
    fs::create_directories(*options.outputDir);
    const auto [userBefore, systemBefore] = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    ThreadTimes threads;
    state.ResumeTiming();
    if (RunBatch(options, console) != 0) state.SkipWithError("a photo of the batch failed");
    state.PauseTiming();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto [run, wait] = threads.Stop();
    ran += run;
    waited += wait;
    const auto [userAfter, systemAfter] = ProcessorSeconds();
    user += userAfter - userBefore;
    system += systemAfter - systemBefore;
    state.ResumeTiming();
  }
  state.counters["user s"] = benchmark::Counter(user, benchmark::Counter::kAvgIterations);
  state.counters["sys s"] = benchmark::Counter(system, benchmark::Counter::kAvgIterations);
  // The cores the run kept busy on average: below `cores` when other programs took their share.
  if (wall > 0) {
    state.counters["busy cores"] = benchmark::Counter((user + system) / wall);
    state.counters["cpu %"] = benchmark::Counter(100.0 * (user + system) / wall / cores);
    // Also the time its threads waited for a core that another program held: near 100 when the
    // batch itself never leaves a core idle, however loaded the machine.
    state.counters["wanted %"] = benchmark::Counter(100.0 * (ran + waited) / wall / cores);
  }
  std::fclose(quiet);
  sched_setaffinity(0, sizeof before, &before);
  const int count = static_cast<int>(state.range(1));
  SetPixelsPerIteration(state, photos.pixels() * static_cast<std::uint64_t>(count / kPhotos));
  state.counters["photos/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu s/photo"] = benchmark::Counter((user + system) / count, benchmark::Counter::kAvgIterations);
}
// All the cores this process may use: 15 on the machine the figures come from.
const int kAllCores = MachineThreadBudget();

BENCHMARK(BM_Batch)->ArgNames({"cores", "photos"})->Args({2, kPhotos})->Args({kAllCores, kPhotos})
    ->Args({kAllCores, kPhotos * kListCopies})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The user and system seconds of the children that bash's `times` wrote into `file`: every
// second line of its output ("0m12.345s 0m1.234s").
double ChildrenSeconds(const fs::path& file) {
  std::ifstream in(file);
  std::string shell, children;
  double seconds = 0;
  while (std::getline(in, shell) && std::getline(in, children)) {
    unsigned minutes[2] = {0, 0};
    double rest[2] = {0, 0};
    if (std::sscanf(children.c_str(), "%um%lfs %um%lfs", &minutes[0], &rest[0], &minutes[1], &rest[1]) == 4)
      seconds += 60.0 * (minutes[0] + minutes[1]) + rest[0] + rest[1];
  }
  return seconds;
}

// The 1,000-photo list on a job array of `tasks` tasks, each shard a spindra-cli of its own
// with its share of the cores as threads, from submission to the last input's end.
void BM_SlurmArray(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  if (std::getenv("SLURM_CONF") == nullptr) {
    state.SkipWithError("no Slurm cluster: bench/slurm-array.sh runs this with one on this machine");
    return;
  }
  PhotoFolder& photos = Photos();
  if (photos.inputs().size() != kPhotos) {
    state.SkipWithError("the photos could not be written");
    return;
  }
  const std::string list = photos.List();
  const fs::path out = photos.root() / "array-out";
  const int threads = (MachineThreadBudget() + tasks - 1) / tasks;
  // Each task's spindra-cli runs under a shell that adds its processor time to a file: the
  // tasks are no children of this process.
  const fs::path wrapper = photos.root() / "timed-cli.sh", times = photos.root() / "array-times";
  std::ofstream(wrapper) << "#!/bin/bash\n'" SPINDRA_BENCH_CLI "' \"$@\"\nstatus=$?\ntimes >> '" << times.string()
                         << "'\nexit $status\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  const std::string command = "SPINDRA_CLI='" + wrapper.string() + "' sbatch --quiet --wait --array=0-" +
                              std::to_string(tasks - 1) + " --output=/dev/null --chdir='" + photos.root().string() +
                              "' '" SPINDRA_SLURM_SCRIPT "' '" + list + "' '" + out.string() + "' '" +
                              (photos.root() / "array-report").string() + "' --degrees 30 --threads " +
                              std::to_string(threads);
  const auto report = [&](int task) { return photos.root() / ("array-report-" + std::to_string(task) + ".jsonl"); };
  double processor = 0;
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::remove(times);
    for (int task = 0; task < tasks; ++task) fs::remove(report(task));
    // sbatch --wait looks at the job only every few seconds; the array's end is when its last
    // report line was written.
    const auto start = fs::file_time_type::clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the job array failed");
    auto end = start;
    for (int task = 0; task < tasks; ++task) end = std::max(end, fs::last_write_time(report(task)));
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    processor += ChildrenSeconds(times);
    if (std::distance(fs::directory_iterator(out), fs::directory_iterator()) != kPhotos * kListCopies)
      state.SkipWithError("the job array did not write every output");
  }
  SetPixelsPerIteration(state, photos.pixels() * kListCopies);
  state.counters["photos/s"] = benchmark::Counter(kPhotos * kListCopies, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu s/photo"] =
      benchmark::Counter(processor / (kPhotos * kListCopies), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SlurmArray)->ArgNames({"tasks", "photos"})->Args({4, kPhotos * kListCopies})->Unit(benchmark::kSecond)
    ->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string all = "cores:" + std::to_string(kAllCores);
  return RunWithRatios(argc, argv,
                       {{"cores:2", all, "speed-up of " + std::to_string(kAllCores) + " cores over 2"},
                        {"photos:1000", "photos:200", "time per pixel over the 200 photos'"},
                        {"BM_SlurmArray/tasks:4", "BM_Batch/" + all, "time per pixel over one batch on all cores",
                         "manual_time", "real_time"}});
}
