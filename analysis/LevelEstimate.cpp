// The estimator works on a reduced grey copy: OpenCV's line segment detector finds straight
// edges with sub-pixel ends, and the tilt is the direction most of their length agrees on,
// folded so that horizontal and vertical edges count alike. A reduction by a whole factor
// keeps every direction, and the detector runs on one thread, so the answer does not depend on
// how many threads reduce the copy.

#include "analysis/LevelEstimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>


namespace {

constexpr double kPi = std::numbers::pi;
// The reduced copy's longer side is at most this many pixels.
constexpr int kWorkingSide = 1024;
constexpr double kSearchDegrees = 20.0;
// Segments shorter than this share of the working copy's longer side are texture, not structure.
constexpr double kMinSegmentShare = 0.03;
// The direction found must be backed by segments as long together as this many times the
// working copy's longer side, and by this share of all the segments' length.
constexpr double kMinSupportSides = 0.5;
constexpr double kMinSupportShare = 0.08;
constexpr double kBlurSigma = 1.0;
constexpr double kBinDegrees = 0.05;
constexpr double kPeakSpreadDegrees = 0.4;
constexpr double kSupportDegrees = 0.5;

struct Segment {
  double tilt;    // degrees, counter-clockwise as displayed, folded into (-45, 45]
  double weight;  // length in working pixels
};

// The picture as 8-bit grey, reduced by a whole factor, with row 0 at the bottom (`*flipped`
// when row 0 is the top instead). Empty when it cannot be made.
cv::Mat ReducedGrey(const Bitmap& picture, bool* flipped) {
  const int w = picture.width, h = picture.height;
  const int factor = std::max(1, (std::max(w, h) + kWorkingSide - 1) / kWorkingSide);
  cv::Mat colour;
  std::vector<std::uint8_t> converted;
  *flipped = false;
  try {
    if (picture.format == kBgr8 || picture.format == kBgra8) {
      colour = cv::Mat(h, w, picture.format == kBgr8 ? CV_8UC3 : CV_8UC4,
                       const_cast<std::uint8_t*>(picture.pixels.data()), picture.stride);
      *flipped = picture.topDown;
    } else {
      converted.resize(4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      if (!ConvertTo32BottomUp(picture, converted)) return {};
      colour = cv::Mat(h, w, CV_8UC4, converted.data());
    }
    const int rw = std::max(1, w / factor), rh = std::max(1, h / factor);
    cv::Mat reduced;
    if (factor == 1) {
      reduced = colour;
    } else {
      // Whole blocks only, so that each reduced pixel is the plain mean of factor x factor.
      cv::resize(colour(cv::Rect(0, 0, std::min(w, rw * factor), std::min(h, rh * factor))), reduced,
                 cv::Size(rw, rh), 0, 0, cv::INTER_AREA);
    }
    cv::Mat grey;
    cv::cvtColor(reduced, grey, reduced.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    return grey;
  } catch (const cv::Exception&) {
    return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::vector<Segment> FoldedSegments(const cv::Mat& grey, bool flipped, double* totalWeight) {
  std::vector<cv::Vec4f> lines;
  // The stairs of an aliased edge (a scan of one bit per pixel, a picture turned by a hair)
  // pull the detector's directions towards the axes; a light blur takes them off.
  cv::Mat smooth;
  cv::GaussianBlur(grey, smooth, cv::Size(0, 0), kBlurSigma);
  cv::createLineSegmentDetector(cv::LSD_REFINE_STD)->detect(smooth, lines);
  const double minLength = kMinSegmentShare * std::max(grey.cols, grey.rows);
  std::vector<Segment> segments;
  *totalWeight = 0;
  for (const cv::Vec4f& line : lines) {
    const double dx = double{line[2]} - line[0];
    const double dy = flipped ? double{line[1]} - line[3] : double{line[3]} - line[1];
    const double length = std::hypot(dx, dy);
    if (!(length >= minLength)) continue;
    *totalWeight += length;
    double tilt = std::atan2(dy, dx) * 180.0 / kPi;
    tilt -= 90.0 * std::round(tilt / 90.0);  // horizontal and vertical edges alike
    if (std::fabs(tilt) <= kSearchDegrees + kSupportDegrees) segments.push_back({tilt, length});
  }
  return segments;
}

// The direction with the most length within kPeakSpreadDegrees of it.
double PeakTilt(const std::vector<Segment>& segments) {
  const double range = kSearchDegrees + kSupportDegrees;
  const int bins = static_cast<int>(std::lround(2 * range / kBinDegrees)) + 1;
  std::vector<double> histogram(static_cast<std::size_t>(bins), 0.0);
  const int spread = static_cast<int>(std::lround(kPeakSpreadDegrees / kBinDegrees));
  for (const Segment& s : segments) {
    const int centre = static_cast<int>(std::lround((s.tilt + range) / kBinDegrees));
    for (int b = std::max(0, centre - spread); b <= std::min(bins - 1, centre + spread); ++b)
      histogram[static_cast<std::size_t>(b)] += s.weight * (spread + 1 - std::abs(b - centre));
  }
  const auto best = std::max_element(histogram.begin(), histogram.end());
  return static_cast<double>(best - histogram.begin()) * kBinDegrees - range;
}

// The length-weighted mean tilt of the segments within `radius` of `around`, and their length.
double MeanNear(const std::vector<Segment>& segments, double around, double radius, double* support) {
  double sum = 0, weight = 0;
  for (const Segment& s : segments) {
    if (std::fabs(s.tilt - around) > radius) continue;
    sum += s.tilt * s.weight;
    weight += s.weight;
  }
  *support = weight;
  return weight > 0 ? sum / weight : around;
}

}  // namespace

std::optional<double> FindLevelDegrees(const Bitmap& picture) {
  if (picture.width <= 0 || picture.height <= 0 || !HasAllRows(picture)) return std::nullopt;
  bool flipped = false;
  const cv::Mat grey = ReducedGrey(picture, &flipped);
  if (grey.empty() || grey.cols < 8 || grey.rows < 8) return std::nullopt;
  double totalWeight = 0;
  std::vector<Segment> segments;
  try {
    segments = FoldedSegments(grey, flipped, &totalWeight);
  } catch (const cv::Exception&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (segments.empty()) return std::nullopt;

  double support = 0;
  double tilt = PeakTilt(segments);
  tilt = MeanNear(segments, tilt, kSupportDegrees, &support);
  tilt = MeanNear(segments, tilt, kSupportDegrees / 2, &support);
  MeanNear(segments, tilt, kSupportDegrees, &support);
  const double side = std::max(grey.cols, grey.rows);
  if (std::fabs(tilt) > kSearchDegrees || support < kMinSupportSides * side || support < kMinSupportShare * totalWeight)
    return std::nullopt;
  return -tilt;
}
