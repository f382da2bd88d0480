// The yardstick of automatic level: how close `FindLevelDegrees` comes on real pictures that
// no one here made, tilted by known angles.
//
// The pictures are listed in bench/level-yardstick.tsv: photos (a tuning set and a held-out set)
// with the roll each was measured by hand to have, and pictures without dominant lines. Each
// photo is tilted by angles within +-0.4...15 degrees with OpenCV's cubic warp into the largest
// window of its shape that the turn fills, at 3 and at 12 megapixels, and the answer is compared
// with what undoes the photo's own roll and the tilt.
// Pages are groff's manual pages rendered by ghostscript at 300 dpi, blurred and noised like
// scans and tilted by +-0.3...10 degrees. Some answered photos and pages are turned by their
// answer (grown and cropped to fit) and levelled again: that must answer about 0.
//
// Consistency: a photo tilted by t must answer D0 - t where D0 is its untilted answer (both at
// the same size), whether or not D0 is 0.
//
// Per set it prints the goal figures (median and 90th percentile of the error over the answered
// cases, the share of all cases off by more than 1 degree, the share answering none) and the
// pictures that fail: more than 0.3 degrees off (median over their answers), any answer off by
// more than 1 degree, or none on more than 30 % of their cases.
//
// Run: build/bench/bench_LevelYardstick [bench/level-yardstick.tsv]; LEVEL_DETAIL=1 lists each
// failing case, LEVEL_ONLY=photo|held-out|plain|pages measures one set, LEVEL_EACH=1 prints
// every photo's answer on the standard error, LEVEL_THREADS=n runs the analysis on n threads.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/AnalysisThreads.h"
#include "analysis/LevelEstimate.h"
#include "formats/FormatTable.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "session/AutoLevel.h"

namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

struct Listed {
  std::string set, kind;
  double roll = 0;  // counter-clockwise, degrees: the photo's own lean, measured by hand
  std::string path;
};

// set, kind, roll, reference, path; a path not absolute is from the list's folder.
std::vector<Listed> ReadList(const std::string& file) {
  std::vector<Listed> list;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    if (cols.size() != 5) {
      std::printf("bad list line: %s\n", line.c_str());
      continue;
    }
    Listed item{cols[0], cols[1], 0, cols[4]};
    if (cols[2] != "-") item.roll = std::stod(cols[2]);
    if (fs::path(item.path).is_relative()) item.path = (fs::path(file).parent_path() / item.path).string();
    list.push_back(item);
  }
  return list;
}

// A wallpaper's folder name, or the file's own name.
std::string ShortName(const std::string& path) {
  const fs::path p(path);
  if (p.parent_path().filename() == "images") return p.parent_path().parent_path().parent_path().filename().string();
  return p.stem().string();
}

// A wallpaper folder of several sizes: its largest.
std::string Largest(const std::string& path) {
  const fs::path dir = fs::path(path).parent_path();
  if (dir.filename() != "images") return path;
  std::string best = path;
  long bestArea = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    int w = 0, h = 0;
    if (std::sscanf(entry.path().filename().c_str(), "%dx%d", &w, &h) == 2 && long{w} * h > bestArea) {
      bestArea = long{w} * h;
      best = entry.path().string();
    }
  }
  return best;
}

cv::Mat ToMat(const Bitmap& b) {
  std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height));
  if (!ConvertTo32BottomUp(b, pixels)) return {};
  cv::Mat bgra(b.height, b.width, CV_8UC4, pixels.data()), bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::flip(bgr, bgr, 0);
  return bgr;
}

BitmapPtr ToBitmap(const cv::Mat& bgr) {
  BitmapPtr b = CreateBitmap(bgr.cols, bgr.rows, 24);
  for (int y = 0; y < bgr.rows; ++y) std::copy_n(bgr.ptr<std::uint8_t>(y), 3 * bgr.cols, b->RowFromBottom(bgr.rows - 1 - y));
  return b;
}

cv::Mat Load(const std::string& path) {
  LoadedPicture loaded = FormatOf(FileTypeFromPath(path)).read(path);
  return loaded.bitmap ? ToMat(*loaded.bitmap) : cv::Mat();
}

// The picture turned by `degrees` counter-clockwise, cut to the largest window of its own shape
// inside the turned picture, scaled to about `pixels`.
cv::Mat Tilted(const cv::Mat& level, double degrees, double pixels) {
  const double w = level.cols, h = level.rows, a = std::fabs(degrees) * kPi / 180;
  const double fill = std::min(w / (w * std::cos(a) + h * std::sin(a)), h / (w * std::sin(a) + h * std::cos(a)));
  const double scale = std::sqrt(pixels / (w * h));
  const int ow = static_cast<int>(std::lround(w * scale)), oh = static_cast<int>(std::lround(h * scale));
  // Output pixels map into the source by the turn about the centres and the scale.
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(0, 0), degrees, scale / fill);
  m.at<double>(0, 2) = (ow - 1) / 2.0 - (m.at<double>(0, 0) * (w - 1) / 2 + m.at<double>(0, 1) * (h - 1) / 2);
  m.at<double>(1, 2) = (oh - 1) / 2.0 - (m.at<double>(1, 0) * (w - 1) / 2 + m.at<double>(1, 1) * (h - 1) / 2);
  cv::Mat out;
  cv::warpAffine(level, out, m, cv::Size(ow, oh), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  return out;
}

// groff's manual pages at 300 dpi, first pages, blurred and noised like a scan.
std::vector<cv::Mat> Pages(const fs::path& folder) {
  std::vector<cv::Mat> pages;
  std::mt19937 rng(17);
  for (const char* page : {"ls", "tar", "grep", "sed", "find", "cp"}) {
    const fs::path png = folder / (std::string(page) + ".png");
    const std::string command = std::string("man -w ") + page + " >/dev/null 2>&1 && zcat -f \"$(man -w " + page +
                                ")\" | groff -man -Tps 2>/dev/null | gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r300 "
                                "-dFirstPage=1 -dLastPage=1 -sOutputFile=" + png.string() + " - >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(png)) continue;
    cv::Mat page_ = Load(png.string());
    if (page_.empty()) continue;
    cv::GaussianBlur(page_, page_, cv::Size(0, 0), 1.2);
    cv::Mat noise(page_.size(), CV_16SC3);
    cv::randn(noise, 0, 8);
    cv::Mat noisy;
    page_.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(page_, CV_8UC3);
    pages.push_back(page_);
    (void)rng;
  }
  return pages;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// The errors of one picture's cases, or of a whole set's.
struct Errors {
  std::vector<double> errors;  // over the answered cases
  int cases = 0, none = 0, wrong = 0;
  void Add(double truth, const std::optional<double>& found) {
    ++cases;
    if (!found) {
      ++none;
      return;
    }
    errors.push_back(std::fabs(*found - truth));
    if (errors.back() > 1) ++wrong;
  }
  double NonePercent() const { return 100.0 * none / std::max(1, cases); }
  double WrongPercent() const { return 100.0 * wrong / std::max(1, cases); }
};

struct Tally {
  Errors all;
  std::map<std::string, Errors> pictures;
  std::vector<std::string> failures;
  void Add(const std::string& picture, const std::string& what, double truth, const std::optional<double>& found) {
    all.Add(truth, found);
    pictures[picture].Add(truth, found);
    if (!found)
      failures.push_back(what + ": none");
    else if (std::fabs(*found - truth) > 0.3)
      failures.push_back(what + ": " + std::to_string(*found) + " for " + std::to_string(truth));
  }
  void Print(const char* name) const {
    if (all.cases == 0) return;
    std::printf("%-9s %4d cases: median %.3f, p90 %.3f over %zu answered (max %.3f); off by > 1: %.1f %% (%d); none %.1f %% (%d)\n",
                name, all.cases, Percentile(all.errors, 0.5), Percentile(all.errors, 0.9), all.errors.size(),
                Percentile(all.errors, 1.0), all.WrongPercent(), all.wrong, all.NonePercent(), all.none);
    for (const auto& [picture, e] : pictures) {
      const double median = Percentile(e.errors, 0.5);
      if (!(median > 0.3) && e.wrong == 0 && e.NonePercent() <= 30) continue;
      if (e.errors.empty())
        std::printf("    fails: %-28s none on all %d\n", picture.c_str(), e.cases);
      else
        std::printf("    fails: %-28s median %.3f, max %.3f over %zu of %d answered; off by > 1: %d; none %d\n", picture.c_str(),
                    median, Percentile(e.errors, 1.0), e.errors.size(), e.cases, e.wrong, e.none);
    }
    if (std::getenv("LEVEL_DETAIL"))
      for (const std::string& f : failures) std::printf("    %s\n", f.c_str());
  }
};

const double kPhotoAngles[] = {0.4, -0.7, 1.0, -2.0, 3.5, -6.0, 9.0, -12.0, 15.0, -0.5, 1.5, -4.5};
const double kPageAngles[] = {0.3, -0.6, 1.2, -2.5, 4.0, -7.0, 10.0};

// The turn the engine really makes for `degrees`, within its angle resolution.
double EngineTurn(const Bitmap& b, double degrees) {
  RotationGeometry g;
  if (!ComputeRotationGeometry(b.width, b.height, degrees * kPi / 180, SizeRule::Grow, &g)) return degrees;
  return std::atan2(g.ks, g.kc) * 180 / kPi;
}

// Turned by its answer, grown or cropped to fit, and levelled again. `again` gets |D|, and
// `left` how far D is from undoing what the engine's turn left of the lean (`tilt`, the photo's
// own roll with the yardstick's tilt, + its turn).
void Again(const BitmapPtr& tilted, double tilt, double answer, const std::string& what, std::vector<double>& again,
           std::vector<double>& left, std::vector<std::string>& failures) {
  const double remaining = tilt + EngineTurn(*tilted, LevelRadians(answer) * 180 / kPi);
  for (SizeRule rule : {SizeRule::Grow, SizeRule::CropToFit}) {
    BitmapPtr out = RotateBitmap(tilted.get(), LevelRadians(answer), rule);
    if (!out) continue;
    const std::optional<double> second = FindLevelDegrees(*out);
    const double d = second ? *second : 0;
    again.push_back(std::fabs(d));
    left.push_back(std::fabs(d + remaining));
    if (std::fabs(d + remaining) > 0.15)
      failures.push_back(what + (rule == SizeRule::Grow ? " grown" : " cropped") + " again: " + std::to_string(d) +
                         " for " + std::to_string(-remaining));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string listFile = argc > 1 ? argv[1] : SPINDRA_BENCH_LIST;
  const bool detail = std::getenv("LEVEL_DETAIL") != nullptr;
  std::map<std::string, Tally> tallies;
  std::map<std::string, std::vector<double>> consistency;
  std::vector<std::string> consistencyFailures;
  // LEVEL_THREADS=n: the analysis on n threads (set once, before any search), to compare the
  // answers (LEVEL_EACH) with a run on every core; bench/level-threads.sh does both.
  if (const char* threads = std::getenv("LEVEL_THREADS")) SetAnalysisThreadCount(std::atoi(threads));
  std::vector<double> again, left;
  std::vector<std::string> againFailures;
  int plainCases = 0, plainAnswers = 0;
  // LEVEL_ONLY=photo (say) measures one set alone, so that tuning need not see the held-out one.
  const char* only = std::getenv("LEVEL_ONLY");
  for (const Listed& item : ReadList(listFile)) {
    if (only && item.set != only) continue;
    const std::string path = Largest(item.path);
    const cv::Mat level = Load(path);
    if (level.empty()) {
      std::printf("missing: %s\n", path.c_str());
      continue;
    }
    const std::string name = ShortName(item.path);
    if (item.set == "plain") {
      for (double degrees : {0.0, 5.0, -11.0}) {
        BitmapPtr b = ToBitmap(Tilted(level, degrees, 3e6));
        const std::optional<double> found = FindLevelDegrees(*b);
        ++plainCases;
        if (found) {
          ++plainAnswers;
          if (detail) std::printf("    plain %s at %+.1f answered %.2f\n", name.c_str(), degrees, *found);
        }
      }
      continue;
    }
    // LEVEL_DRAW=folder: the untilted photo with the lines its estimate used, to see why.
    if (const char* draw = std::getenv("LEVEL_DRAW")) {
      cv::Mat shown = Tilted(level, 0, 3e6);
      const std::optional<LevelEstimate> e = EstimateLevel(*ToBitmap(shown));
      if (e)
        for (const LevelLine& l : e->lines)
          cv::line(shown, cv::Point2d(l.x0, l.y0), cv::Point2d(l.x1, l.y1), cv::Scalar(0, 0, 255), 3);
      std::printf("  %s: %s\n", name.c_str(),
                  e ? (std::to_string(e->degrees) + " " + LevelFamilyName(e->family) + " support " + std::to_string(e->support) +
                       " confidence " + std::to_string(e->confidence)).c_str()
                    : "none");
      std::vector<std::uint8_t> bytes;
      BitmapPtr b = ToBitmap(shown);
      (void)SaveBitmap(FormatOf(kFileTypePng).write, (fs::path(draw) / (std::to_string(item.path.size()) + fs::path(name).stem().string() + ".png")).string(), *b, SaveOptions{});
      continue;
    }
    Tally& tally = tallies[item.set];
    int k = 0;
    std::map<double, std::optional<double>> untilted;  // by size
    for (double pixels : {3e6, 12e6}) untilted[pixels] = FindLevelDegrees(*ToBitmap(Tilted(level, 0, pixels)));
    for (double degrees : kPhotoAngles) {
      for (double pixels : {3e6, 12e6}) {
        BitmapPtr b = ToBitmap(Tilted(level, degrees, pixels));
        const std::optional<double> found = FindLevelDegrees(*b);
        const std::string what = name + " " + std::to_string(degrees) + (pixels > 5e6 ? " 12Mpx" : " 3Mpx");
        const double truth = -(item.roll + degrees);
        tally.Add(name, what, truth, found);
        // Tilted by t, the photo must answer what it answered untilted, less t.
        if (found && untilted[pixels]) {
          const double off = std::fabs(*found - (*untilted[pixels] - degrees));
          consistency[item.set].push_back(off);
          if (off > 0.1) consistencyFailures.push_back(what + ": " + std::to_string(*found) + " against " +
                                                       std::to_string(*untilted[pixels] - degrees));
        }
        if (std::getenv("LEVEL_EACH"))
          std::fprintf(stderr, "CASE %s truth %.3f answer %s\n", what.c_str(), truth,
                       found ? std::to_string(*found).c_str() : "none");
        if (found && pixels < 5e6 && (k++ % 4) == 0) Again(b, item.roll + degrees, *found, what, again, left, againFailures);
      }
    }
    std::printf("  %-8s %s\n", item.set.c_str(), name.c_str());
    std::fflush(stdout);
  }
  const fs::path scratch = fs::temp_directory_path() / ("spindra-level-pages-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  Tally& pages = tallies["pages"];
  int pageCount = 0;
  for (const cv::Mat& page : only && std::string(only) != "pages" ? std::vector<cv::Mat>() : Pages(scratch)) {
    ++pageCount;
    for (double degrees : kPageAngles) {
      for (double sign : {1.0, -1.0}) {
        BitmapPtr b = ToBitmap(Tilted(page, sign * degrees, static_cast<double>(page.total())));
        const std::optional<double> found = FindLevelDegrees(*b);
        const std::string what = "page " + std::to_string(pageCount) + " " + std::to_string(sign * degrees);
        pages.Add("page " + std::to_string(pageCount), what, -sign * degrees, found);
        if (found && degrees > 3) Again(b, sign * degrees, *found, what, again, left, againFailures);
      }
    }
  }
  fs::remove_all(scratch);
  std::printf("\nAutomatic level against what undoes the photo's own roll and the tilt (degrees):\n");
  for (const auto& [set, tally] : tallies) tally.Print(set.c_str());
  if (plainCases > 0) std::printf("plain     %d cases: %d answered (must be 0)\n", plainCases, plainAnswers);
  std::printf("again     %zu outputs turned by their answer and levelled again: median |D| %.3f, max %.3f; "
              "against the tilt the engine's turn left: median %.3f, max %.3f, over 0.15: %zu\n",
              again.size(), Percentile(again, 0.5), Percentile(again, 1.0), Percentile(left, 0.5), Percentile(left, 1.0),
              againFailures.size());
  if (detail)
    for (const std::string& f : againFailures) std::printf("    %s\n", f.c_str());
  for (const auto& [set, offs] : consistency) {
    const auto within = std::count_if(offs.begin(), offs.end(), [](double d) { return d <= 0.1; });
    std::printf("consistent %-8s %zu tilted photos answered with their untilted one: |D - (D0 - t)| median %.3f, p90 %.3f, "
                "max %.3f; within 0.1: %.1f %%\n",
                set.c_str(), offs.size(), Percentile(offs, 0.5), Percentile(offs, 0.9), Percentile(offs, 1.0),
                100.0 * static_cast<double>(within) / static_cast<double>(std::max<std::size_t>(1, offs.size())));
  }
  if (detail)
    for (const std::string& f : consistencyFailures) std::printf("    %s\n", f.c_str());
  return 0;
}
