// The ink pixels are projected across the text rows for each trial tilt; rows are sharpest
// (the profile's squared steps largest) at the page's tilt. The search steps by a fixed
// 0.02 degrees and refines the best step by a parabola.

#include "analysis/detail/TextProfile.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kStepDegrees = 0.02;
constexpr std::size_t kMaxInk = 300000;

// Ink pixels as two parallel arrays, one x and one y for each pixel, measured from the picture's
// centre so that a trial tilt turns them about it.
struct Ink {
  std::vector<float> x, y;
};

Ink InkOf(const cv::Mat& grey) {
  cv::Mat ink;
  cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  std::vector<cv::Point> points;
  cv::findNonZero(ink, points);
  // Every n-th ink pixel in raster order when there are very many: the same on any machine.
  const std::size_t every = points.size() / kMaxInk + 1;
  Ink result;
  for (std::size_t i = 0; i < points.size(); i += every) {
    result.x.push_back(static_cast<float>(points[i].x - grey.cols / 2));
    result.y.push_back(static_cast<float>(points[i].y - grey.rows / 2));
  }
  return result;
}

// A text row climbing to the right at `tilt` has y = -x * tan(tilt), so x * s + y * c is equal
// along it and its ink gathers in one bin. `profile` is overwritten and left filled for the
// caller.
double Sharpness(const Ink& ink, double tilt, int span, std::vector<double>& profile) {
  const double s = std::sin(tilt * kPi / 180), c = std::cos(tilt * kPi / 180);
  // Two bins beyond 2 * span, because the largest clamped position still writes to bin + 1.
  profile.assign(static_cast<std::size_t>(2 * span + 2), 0.0);
  for (std::size_t i = 0; i < ink.x.size(); ++i) {
    const double at = ink.x[i] * s + ink.y[i] * c + span;
    const auto bin = static_cast<std::size_t>(std::clamp(at, 0.0, 2.0 * span));
    // Each pixel is shared between two neighbouring bins, so the score changes smoothly with the
    // tilt: a position of 10.25 gives 0.75 to bin 10 and 0.25 to bin 11.
    const double f = at - std::floor(at);
    profile[bin] += 1 - f;
    profile[bin + 1] += f;
  }
  double sum = 0;
  for (std::size_t k = 1; k < profile.size(); ++k) sum += (profile[k] - profile[k - 1]) * (profile[k] - profile[k - 1]);
  return sum;
}

// Two thresholds keep a ragged row from counting twice: it begins above 1.5 times the mean and
// ends at half the mean or less. With a mean of 10, the bins 16, 8, 16, 4, 16 make two rows.
int Rows(const std::vector<double>& profile) {
  double mean = 0;
  for (double v : profile) mean += v;
  mean /= static_cast<double>(profile.size());
  int rows = 0;
  bool inRow = false;
  for (double v : profile) {
    if (!inRow && v > 1.5 * mean) ++rows;
    inRow = v > 0.5 * mean ? (inRow || v > 1.5 * mean) : false;
  }
  return rows;
}

}  // namespace

bool LooksLikePage(const cv::Mat& grey) {
  cv::Mat ink;
  const double level = cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const double share = static_cast<double>(cv::countNonZero(ink)) / static_cast<double>(grey.total());
  const double ground = cv::mean(grey, ~ink)[0];
  return share > 0.01 && share < 0.25 && ground > 150 && ground - level > 40;
}

std::optional<TextLevel> ProfileTilt(const cv::Mat& grey, double around, double radius) {
  const Ink ink = InkOf(grey);
  if (ink.x.size() < 100) return std::nullopt;
  // Half the diagonal, the farthest a pixel can lie from the centre at any tilt, with a little
  // room for rounding.
  const int span = static_cast<int>(std::ceil(std::hypot(grey.cols, grey.rows) / 2)) + 2;
  std::vector<double> profile;
  const int steps = static_cast<int>(std::lround(radius / kStepDegrees));
  std::vector<double> scores;
  for (int k = -steps; k <= steps; ++k) scores.push_back(Sharpness(ink, around + k * kStepDegrees, span, profile));
  const auto best = static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  double offset = 0;
  // A best score at either end of the search has only one neighbour, so it stays unrefined.
  if (best > 0 && best + 1 < static_cast<int>(scores.size())) {
    const double a = scores[static_cast<std::size_t>(best - 1)], b = scores[static_cast<std::size_t>(best)],
                 c = scores[static_cast<std::size_t>(best + 1)];
    // Scores 6, 10, 8 give 0.5 * -2 / -6, a sixth of a step towards the higher neighbour. Three
    // equal scores would divide by zero, hence the test.
    if (a - 2 * b + c < 0) offset = 0.5 * (a - c) / (a - 2 * b + c);
  }
  TextLevel level;
  level.tilt = around + (best - steps + offset) * kStepDegrees;
  // Scored again at the refined tilt, which also refills `profile` for Rows; the scores one degree
  // off go to `off` instead.
  const double peak = Sharpness(ink, level.tilt, span, profile);
  level.rows = Rows(profile);
  std::vector<double> off;
  const double away = std::max(Sharpness(ink, level.tilt + 1, span, off), Sharpness(ink, level.tilt - 1, span, off));
  level.sharpness = away > 0 ? peak / away : 1;
  return level;
}
