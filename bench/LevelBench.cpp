// Automatic level: how close it comes and how fast it is.
//
// Accuracy: level pictures (scenes made here, and photos and scans from the shared test data)
// are turned by known angles within +-15 degrees with the engine and cropped to fit, and the
// estimate is compared with the turn the engine really applied, atan2(ks, kc). A photo's own
// tilt is unknown; the estimate on the unturned photo stands for it. Pictures without structure
// must answer none. The figures are printed once before the timings.
//
// Speed: a 24-megapixel decoded picture, on all cores.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "analysis/LevelEstimate.h"

namespace {

// Draws synthetic 24-bit pictures, turns them and a set of sample files by known angles, and
// prints how far the level estimate lands from the expected answer; a timed run on one large
// picture follows. The scene builders share Fill and AddNoise and take a caller's seeded
// generator, so the order of calls decides what each picture looks like. ReportAccuracy gathers
// the pictures and angles, gets the expected answer through AppliedTurnDegrees and sums up the
// errors with Percentile. It holds no shared state, while the timed part keeps its two pictures in
// statics.
constexpr double kPi = std::numbers::pi;

// Paints the half-open rectangle [x0, x1) by [y0, y1), with y counted from the bottom row. Corners
// are clipped to the picture first, so callers may pass shapes that overhang an edge, and one
// wholly outside paints nothing. Three bytes are written per pixel, so the bitmap must be 24-bit.
void Fill(Bitmap& b, int x0, int y0, int x1, int y1, std::uint8_t grey) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, b.width);
  y1 = std::min(y1, b.height);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = b.RowFromBottom(y);
    for (int x = x0; x < x1; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
  }
}

void AddNoise(Bitmap& b, int amplitude, std::mt19937& rng) {
  for (int y = 0; y < b.height; ++y) {
    std::uint8_t* row = b.RowFromBottom(y);
    for (int x = 0; x < 3 * b.width; ++x) {
      // The remainder is cast to int before the subtraction so that it can go negative: amplitude
      // 12 gives 0..24, then -12..12. Each colour byte gets its own draw, which makes the noise
      // coloured.
      const int v = row[x] + static_cast<int>(rng() % (2 * amplitude + 1)) - amplitude;
      row[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

// A horizon: sky above, textured ground below, a few posts standing on it.
BitmapPtr Horizon(int w, int h, std::mt19937& rng) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  // With h = 1067 the edge lies at row 426. The ground brightens from 60 to 89 below it and the
  // sky starts at 150, so the step at the horizon stays well above the noise of 12.
  const int line = h * 2 / 5;
  for (int y = line; y < h; ++y) Fill(*b, 0, y, w, y + 1, static_cast<std::uint8_t>(150 + 80 * (y - line) / (h - line)));
  for (int y = 0; y < line; ++y) Fill(*b, 0, y, w, y + 1, static_cast<std::uint8_t>(60 + 30 * y / line));
  for (int k = 0; k < 6; ++k) {
    const int x = static_cast<int>(rng() % static_cast<unsigned>(w));
    Fill(*b, x, line, x + w / 150 + 2, line + h / 6, 30);
  }
  AddNoise(*b, 12, rng);
  return b;
}

// A facade: rows and columns of windows.
BitmapPtr Facade(int w, int h, std::mt19937& rng) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  Fill(*b, 0, 0, w, h, 170);
  // The floor of 24 also keeps the loop steps above zero for very narrow pictures. At w = 1200 a
  // cell is 85 pixels and a window 42 wide and 56 high.
  const int cell = std::max(24, w / 14);
  for (int y = cell / 3; y + cell / 2 < h; y += cell)
    for (int x = cell / 4; x + cell / 2 < w; x += cell) Fill(*b, x, y, x + cell / 2, y + cell * 2 / 3, static_cast<std::uint8_t>(40 + rng() % 50));
  AddNoise(*b, 15, rng);
  return b;
}

// A page of text: lines of words of random length.
BitmapPtr TextPage(int w, int h, std::mt19937& rng) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  Fill(*b, 0, 0, w, h, 240);
  const int lineHeight = std::max(12, h / 45);
  for (int y = lineHeight * 2; y + lineHeight < h - lineHeight * 2; y += lineHeight * 2) {
    int x = w / 12;
    while (x < w * 11 / 12) {
      const int word = lineHeight * (1 + static_cast<int>(rng() % 5));
      // The last word is cut at the right margin, so no line of text runs past w * 11 / 12.
      Fill(*b, x, y, std::min(x + word, w * 11 / 12), y + lineHeight * 2 / 3, static_cast<std::uint8_t>(30 + rng() % 60));
      x += word + lineHeight / 2;
    }
  }
  AddNoise(*b, 8, rng);
  return b;
}

// A room: a door frame and a table edge over a mottled wall.
BitmapPtr Room(int w, int h, std::mt19937& rng) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  for (int y = 0; y < h; y += 8)
    for (int x = 0; x < w; x += 8) Fill(*b, x, y, x + 8, y + 8, static_cast<std::uint8_t>(120 + rng() % 30));
  Fill(*b, w / 3, h / 5, w / 3 + w / 40, h, 60);
  Fill(*b, w * 2 / 3, h / 5, w * 2 / 3 + w / 40, h, 60);
  Fill(*b, w / 3, h * 9 / 10, w * 2 / 3 + w / 40, h * 9 / 10 + h / 40, 60);
  // Painted last, so this light strip runs unbroken across both door posts.
  Fill(*b, 0, h / 4, w, h / 4 + h / 60, 210);
  AddNoise(*b, 10, rng);
  return b;
}

// Without structure: noise, clouds, smooth gradients, flat colour.
BitmapPtr Structureless(int kind, int w, int h, std::mt19937& rng) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  switch (kind) {
    case 0:
      Fill(*b, 0, 0, w, h, 128);
      AddNoise(*b, 100, rng);
      break;
    case 1: {  // clouds: noise summed over a few scales
      std::vector<double> field(static_cast<std::size_t>(w) * h, 0.0);
      for (int scale = 4; scale <= 128; scale *= 2) {
        // Two extra grid points per axis keep the lookups at ix + 1 and iy + 1 inside the grid,
        // even at the last pixel.
        const int gw = w / scale + 2, gh = h / scale + 2;
        std::vector<double> grid(static_cast<std::size_t>(gw) * gh);
        // Amplitude grows with scale, so the broad blobs dominate. The scales 4 to 128 add up to
        // at most 252, which the later factor 0.5 turns into 126 either side of 128.
        for (double& g : grid) g = std::uniform_real_distribution<double>(-1, 1)(rng) * scale;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const double gx = double(x) / scale, gy = double(y) / scale;
            const int ix = int(gx), iy = int(gy);
            const double fx = gx - ix, fy = gy - iy;
            auto at = [&](int i, int j) { return grid[static_cast<std::size_t>(j) * gw + i]; };
            field[static_cast<std::size_t>(y) * w + x] += (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                                                          (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
          }
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double v = 128 + field[static_cast<std::size_t>(y) * w + x] * 0.5;
          Fill(*b, x, y, x + 1, y + 1, static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)));
        }
      break;
    }
    case 2:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The gradient is radial, so its contours are arcs and not straight lines. The farthest
          // corner has r = 0.6, which puts the greys between 230 and 110.
          const double r = std::hypot(x - w * 0.4, y - h * 0.6) / std::hypot(w, h);
          Fill(*b, x, y, x + 1, y + 1, static_cast<std::uint8_t>(230 - 200 * r));
        }
      AddNoise(*b, 3, rng);
      break;
    default: Fill(*b, 0, 0, w, h, 90); break;
  }
  return b;
}

struct Picture {
  std::string name;
  BitmapPtr bitmap;
};

std::vector<Picture> LevelPictures() {
  std::vector<Picture> pictures;
  // One generator feeds the four scenes in turn, so adding or reordering a scene changes those
  // drawn after it.
  std::mt19937 rng(7);
  pictures.push_back({"horizon", Horizon(1600, 1067, rng)});
  pictures.push_back({"facade", Facade(1200, 1600, rng)});
  pictures.push_back({"text page", TextPage(1240, 1754, rng)});
  pictures.push_back({"room", Room(1600, 1200, rng)});
  const std::filesystem::path shared = SPINDRA_SHARED_TESTDATA;
  for (const char* file : {"jpeg/pillow/flower.jpg", "jpeg/pillow/exif-72dpi-int.jpg", "tiff/libtiffpic/dscf0013.tif",
                           "tiff/libtiffpic/pc260001.tif", "tiff/libtiffpic/cramps.tif", "tiff/libtiffpic/quad-lzw.tif",
                           "tiff/libtiffpic/fax2d.tif", "tiff/libtiffpic/text.tif", "tiff/libtiff-test/testfax4.tiff"}) {
    const std::string path = (shared / file).string();
    LoadedPicture loaded = FormatOf(FileTypeFromPath(path)).read(path);
    // A file that yields no bitmap is passed over silently, so the number of turned pictures
    // depends on which test data could be read.
    if (loaded.bitmap) pictures.push_back({file, std::move(loaded.bitmap)});
  }
  return pictures;
}

// The generator is seeded anew on each call, so every picture meets the same 24 angles: eight
// fixed ones and sixteen drawn at random.
std::vector<double> TestAngles() {
  std::vector<double> angles{0.0, 0.3, -0.5, 1.0, -2.0, 5.0, -15.0, 15.0};
  std::mt19937 rng(11);
  for (int i = 0; i < 16; ++i) angles.push_back(std::uniform_real_distribution<double>(-15, 15)(rng));
  return angles;
}

// The size and the size rule must match those of the RotateBitmap call being judged, or the angle
// found here may not be the one applied there.
double AppliedTurnDegrees(const Bitmap& b, double degrees) {
  RotationGeometry g;
  ComputeRotationGeometry(b.width, b.height, degrees * kPi / 180, SizeRule::CropToFit, &g);
  return std::atan2(g.ks, g.kc) * 180 / kPi;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(p * values.size())) - (p > 0 ? 1 : 0));
  return values[i];
}

void ReportAccuracy() {
  std::vector<double> errors;
  int missed = 0, skipped = 0;
  for (const Picture& picture : LevelPictures()) {
    const std::optional<double> own = FindLevelDegrees(*picture.bitmap);
    if (!own) {
      std::printf("  %-34s no level of its own: left out\n", picture.name.c_str());
      ++skipped;
      continue;
    }
    double worst = 0;
    int none = 0;
    for (double degrees : TestAngles()) {
      BitmapPtr turned = RotateBitmap(picture.bitmap.get(), degrees * kPi / 180, SizeRule::CropToFit);
      const std::optional<double> found = FindLevelDegrees(*turned);
      if (!found) {
        ++none;
        continue;
      }
      // Turning the picture shifts the expected answer by the opposite amount: with an own level
      // of 0.4 and an applied turn of 5, the answer should be -4.6, and -4.5 counts as an error of
      // 0.1.
      const double error = std::fabs(*found - (*own - AppliedTurnDegrees(*picture.bitmap, degrees)));
      errors.push_back(error);
      if (std::getenv("LEVEL_BENCH_DETAIL")) std::printf("    %+7.2f -> %+7.3f error %.3f\n", degrees, *found, error);
      worst = std::max(worst, error);
    }
    missed += none;
    // Unanswered turns add nothing to the worst error, so 0.000 beside a high none count means few
    // or no answers, not good ones.
    std::printf("  %-34s %5dx%-5d own %+6.2f  worst error %.3f  none %d\n", picture.name.c_str(), picture.bitmap->width,
                picture.bitmap->height, *own, worst, none);
  }
  std::printf(
      "Level accuracy over %zu turned pictures: median %.3f, p90 %.3f, max %.3f degrees; %d answered none; "
      "%d pictures without a level of their own\n",
      errors.size(), Percentile(errors, 0.5), Percentile(errors, 0.9), Percentile(errors, 1.0), missed, skipped);

  int answers = 0, cases = 0;
  std::mt19937 rng(3);
  for (int kind = 0; kind < 4; ++kind) {
    BitmapPtr plain = Structureless(kind, 1200, 900, rng);
    // The turned copies check that resampling and cropping do not themselves create something that
    // passes for a level.
    for (double degrees : {0.0, 7.0, -12.0}) {
      BitmapPtr turned = RotateBitmap(plain.get(), degrees * kPi / 180, SizeRule::CropToFit);
      const std::optional<double> found = FindLevelDegrees(*turned);
      ++cases;
      if (found) {
        ++answers;
        std::printf("  structureless kind %d at %+.1f answered %.2f\n", kind, degrees, *found);
      }
    }
  }
  std::printf("Structureless pictures: %d of %d answered none\n\n", cases - answers, cases);
}

void BM_Level24Mpx(benchmark::State& state) {
  std::mt19937 rng(5);
  // Static, because the benchmark library may call this function several times while settling on
  // an iteration count, and drawing and turning 24 megapixels each time would be slow. Both are
  // built outside the timed loop.
  static BitmapPtr picture = Facade(6000, 4000, rng);
  static BitmapPtr turned = RotateBitmap(picture.get(), 3.7 * kPi / 180, SizeRule::Keep);
  std::optional<double> found;
  for (auto _ : state) {
    found = FindLevelDegrees(*turned);
    benchmark::DoNotOptimize(found);
  }
  // The last answer is shown beside the time as a check on the work done: for an upright facade
  // turned by 3.7 degrees it should be near -3.7, and NAN means none was found.
  state.counters["D"] = found ? *found : NAN;
  state.counters["Mpx"] = double(turned->width) * turned->height / 1e6;
}
// Wall-clock time is the measure because the CPU time of the calling thread would leave out work
// done on other threads.
BENCHMARK(BM_Level24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Runs whatever benchmark filter was given, after Initialize has taken its own flags from the
  // command line.
  ReportAccuracy();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
