// Edges come from OpenCV's line segment detector on a lightly blurred copy (the stairs of an
// aliased edge otherwise pull its directions towards the axes), its greys stretched when faint,
// in bands of rows side by side. What is not structure is told
// by its length (texture is short) and by its profile across the edge: a motion streak or a
// ripple is soft or faint, and weighs less. An edge lying wholly in a thin band along the
// picture's border is left out: a frame, a scan's margin or the crop's own edge, which a crop of
// the same scene a little wider or narrower would not have.

#include "analysis/detail/Segments.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <new>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBlurSigma = 1.0;
// Grey levels across an edge below which it counts for little.
constexpr double kFullContrast = 24.0;
constexpr double kMinContrastShare = 0.2;
// Greys are stretched when the middle of the picture spans fewer levels than this, by at most
// kMaxGain; kStretchTail of the pixels at each end may clip.
constexpr int kStretchRange = 160;
// The detector runs on this many bands of rows in parallel, each seeing this many rows of its
// neighbours.
constexpr int kBands = 8;
constexpr int kBandMargin = 12;
constexpr double kMaxGain = 4.0;
constexpr double kStretchTail = 0.01;
// The border band, as a share of the copy's longer side.
constexpr double kBorderShare = 0.02;

double Sample(const cv::Mat& grey, double x, double y) {
  const int xi = std::clamp(static_cast<int>(std::lround(x)), 0, grey.cols - 1);
  const int yi = std::clamp(static_cast<int>(std::lround(y)), 0, grey.rows - 1);
  return grey.at<std::uint8_t>(yi, xi);
}

// The mean difference of grey between the two sides of the segment, and whether the picture
// itself lies on both sides along all of it.
double Contrast(const cv::Mat& grey, const cv::Mat& shown, const Segment& s, bool* onPicture) {
  const double nx = -(s.y1 - s.y0) / s.length, ny = (s.x1 - s.x0) / s.length;
  const int steps = std::max(4, static_cast<int>(s.length / 4));
  double sum = 0;
  int hidden = 0;
  for (int k = 0; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    const double x = s.x0 + t * (s.x1 - s.x0), y = s.y0 + t * (s.y1 - s.y0);
    sum += std::fabs(Sample(grey, x + 2.5 * nx, y + 2.5 * ny) - Sample(grey, x - 2.5 * nx, y - 2.5 * ny));
    if (Sample(shown, x + 3 * nx, y + 3 * ny) == 0 || Sample(shown, x - 3 * nx, y - 3 * ny) == 0) ++hidden;
  }
  *onPicture = hidden * 10 <= steps;
  return sum / (steps + 1);
}

// The grey levels spread over the whole range: a faint horizon in fog or at dusk has gradients
// too small for the detector otherwise. A fixed table, so the same on any machine.
cv::Mat Stretched(const cv::Mat& grey) {
  int histogram[256] = {};
  for (int y = 0; y < grey.rows; ++y) {
    const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) ++histogram[row[x]];
  }
  const double tail = kStretchTail * static_cast<double>(grey.total());
  int low = 0, high = 255;
  for (double seen = 0; low < 255 && (seen += histogram[low]) <= tail;) ++low;
  for (double seen = 0; high > 0 && (seen += histogram[high]) <= tail;) --high;
  if (high - low >= kStretchRange || high <= low) return grey;
  const double gain = std::min(kMaxGain, 255.0 / (high - low));
  cv::Mat stretched;
  grey.convertTo(stretched, CV_8U, gain, -gain * low);
  return stretched;
}

// The detector on bands of rows side by side, each a little taller than its share so that an
// edge along a band's border is seen whole; a line belongs to the band its middle lies in. The
// bands' lines in their order, so the same on any number of threads. Level lines, which matter
// most, stay whole; a tall one comes in pieces that weigh together what it would whole.
std::vector<cv::Vec4f> DetectLines(const cv::Mat& grey) {
  std::vector<std::vector<cv::Vec4f>> found(kBands);
  std::vector<char> failed(found.size(), 0);
  cv::parallel_for_(cv::Range(0, kBands), [&](const cv::Range& range) {
    for (int band = range.start; band < range.end; ++band) {
      const int y0 = grey.rows * band / kBands, y1 = grey.rows * (band + 1) / kBands;
      const int from = std::max(0, y0 - kBandMargin), to = std::min(grey.rows, y1 + kBandMargin);
      try {
        std::vector<cv::Vec4f> lines;
        cv::createLineSegmentDetector(cv::LSD_REFINE_STD)->detect(grey.rowRange(from, to), lines);
        for (cv::Vec4f l : lines) {
          l[1] += static_cast<float>(from);
          l[3] += static_cast<float>(from);
          const float middle = (l[1] + l[3]) / 2;
          if (middle >= static_cast<float>(y0) && middle < static_cast<float>(y1)) found[static_cast<std::size_t>(band)].push_back(l);
        }
      } catch (...) {
        failed[static_cast<std::size_t>(band)] = 1;
      }
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
  std::vector<cv::Vec4f> all;
  for (const std::vector<cv::Vec4f>& lines : found) all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

// Whether the segment lies wholly within `band` pixels of one of the copy's borders.
bool AlongBorder(const Segment& s, int cols, int rows, double band) {
  const double right = cols - 1 - band, bottom = rows - 1 - band;
  return std::max(s.x0, s.x1) < band || std::min(s.x0, s.x1) > right || std::max(s.y0, s.y1) < band ||
         std::min(s.y0, s.y1) > bottom;
}

}  // namespace

double FromLevel(double angle) { return angle - 90.0 * std::round(angle / 90.0); }

bool NearVertical(double angle) { return std::fabs(angle) > 45.0; }

std::vector<Segment> FindSegments(const WorkingCopy& copy, double minLength) {
  cv::Mat smooth;
  cv::GaussianBlur(copy.grey, smooth, cv::Size(0, 0), kBlurSigma);
  const std::vector<cv::Vec4f> lines = DetectLines(Stretched(smooth));
  std::vector<Segment> segments;
  const double band = kBorderShare * std::max(copy.grey.cols, copy.grey.rows);
  for (const cv::Vec4f& line : lines) {
    Segment s{line[0], line[1], line[2], line[3], 0, 0, 0};
    const double dx = s.x1 - s.x0, dy = s.y0 - s.y1;  // y up, as displayed
    s.length = std::hypot(dx, dy);
    if (!(s.length >= minLength) || AlongBorder(s, copy.grey.cols, copy.grey.rows, band)) continue;
    s.angle = std::atan2(dy, dx) * 180.0 / kPi;
    if (s.angle <= -90) s.angle += 180;
    if (s.angle > 90) s.angle -= 180;
    bool onPicture = false;
    const double contrast = Contrast(smooth, copy.shown, s, &onPicture);
    if (!onPicture) continue;
    s.weight = s.length * std::clamp(contrast / kFullContrast, kMinContrastShare, 1.0);
    segments.push_back(s);
  }
  return segments;
}
