// A reduction by pixel areas at one scale for both axes keeps every direction, and makes each
// working pixel the same weighted mean however many threads OpenCV splits it over.

#include "analysis/detail/WorkingCopy.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// A reduction is rounded up to a whole factor when that makes the copy at most this much
// smaller.
constexpr double kWholeFactorLoss = 1.1;
// A background colour is flat to within what a JPEG save leaves of it.
constexpr int kFlatTolerance = 3;
// A corner triangle fills this share of its convex hull at least (a real sky does not end in
// one straight edge).
constexpr double kTriangleFill = 0.97;

cv::Mat Reduced(const cv::Mat& full, double factor) {
  if (factor == 1) return full;
  cv::Mat reduced;
  if (const int whole = static_cast<int>(factor); whole == factor) {
    const int rw = full.cols / whole, rh = full.rows / whole;
    cv::resize(full(cv::Rect(0, 0, rw * whole, rh * whole)), reduced, cv::Size(rw, rh), 0, 0, cv::INTER_AREA);
    return reduced;
  }
  // One scale for both axes (a size rounded on each would turn directions a little).
  cv::resize(full, reduced, cv::Size(), 1 / factor, 1 / factor, cv::INTER_AREA);
  return reduced;
}

// The region of nearly one colour that starts in a corner, when it is a triangle whose long
// side runs from one border of the picture to the next: what a turn leaves there.
void MarkCornerTriangle(const cv::Mat& grey, cv::Point corner, cv::Mat& shown) {
  cv::Mat region = cv::Mat::zeros(grey.rows + 2, grey.cols + 2, CV_8U);
  cv::Mat scratch = grey.clone();
  const int flags = 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8);
  cv::floodFill(scratch, region, corner, cv::Scalar(), nullptr, cv::Scalar(kFlatTolerance), cv::Scalar(kFlatTolerance),
                flags);
  const cv::Mat inside = region(cv::Rect(1, 1, grey.cols, grey.rows));
  const double area = cv::countNonZero(inside);
  if (area < 16) return;
  // It touches only the two borders that meet at its corner.
  const bool left = corner.x == 0, top = corner.y == 0;
  const bool reachesOtherColumn = cv::countNonZero(inside.col(left ? grey.cols - 1 : 0)) > 0;
  const bool reachesOtherRow = cv::countNonZero(inside.row(top ? grey.rows - 1 : 0)) > 0;
  if (reachesOtherColumn || reachesOtherRow) return;
  std::vector<cv::Point> points;
  cv::findNonZero(inside, points);
  std::vector<cv::Point> hull;
  cv::convexHull(points, hull);
  if (area < kTriangleFill * cv::contourArea(hull)) return;
  // Its edge is blurred into the picture by the turn's interpolation: a little more goes.
  cv::Mat grown;
  cv::dilate(inside, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
  shown.setTo(0, grown);
}

}  // namespace

WorkingCopy MakeWorkingCopy(const Bitmap& picture, int side) {
  WorkingCopy copy;
  const int w = picture.width, h = picture.height;
  copy.factor = std::max(1.0, static_cast<double>(std::max(w, h)) / side);
  // By a whole factor, OpenCV's much faster block mean, where that loses little detail.
  if (copy.factor > 1 && std::ceil(copy.factor) <= kWholeFactorLoss * copy.factor) copy.factor = std::ceil(copy.factor);
  try {
    cv::Mat colour;
    std::vector<std::uint8_t> converted;
    bool bottomUp = !picture.topDown;
    if (picture.format == kBgr8 || picture.format == kBgra8) {
      colour = cv::Mat(h, w, picture.format == kBgr8 ? CV_8UC3 : CV_8UC4,
                       const_cast<std::uint8_t*>(picture.pixels.data()), picture.stride);
    } else {
      converted.resize(4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      if (!ConvertTo32BottomUp(picture, converted)) return {};
      colour = cv::Mat(h, w, CV_8UC4, converted.data());
      bottomUp = true;
    }
    cv::Mat reduced;
    if (colour.channels() == 3) {
      // Grey first: a third of the pixels' bytes to reduce.
      cv::Mat grey;
      cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
      copy.grey = Reduced(grey, copy.factor);
      reduced = copy.grey;
    } else {
      reduced = Reduced(colour, copy.factor);
      cv::cvtColor(reduced, copy.grey, reduced.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    }
    if (reduced.channels() == 4) {
      cv::Mat alpha;
      cv::extractChannel(reduced, alpha, 3);
      // A pixel partly covered by the canvas is not the picture's own either.
      cv::threshold(alpha, copy.shown, 250, 255, cv::THRESH_BINARY);
      if (cv::countNonZero(copy.shown) == 0) copy.shown.setTo(255);  // a picture saved without alpha
    } else {
      copy.shown = cv::Mat(copy.grey.size(), CV_8U, cv::Scalar(255));
    }
    if (bottomUp) {
      cv::flip(copy.grey, copy.grey, 0);
      cv::flip(copy.shown, copy.shown, 0);
    }
  } catch (const cv::Exception&) {
    return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  return copy;
}

void MarkCanvas(WorkingCopy& copy) {
  const int right = copy.grey.cols - 1, bottom = copy.grey.rows - 1;
  for (const cv::Point corner : {cv::Point(0, 0), cv::Point(right, 0), cv::Point(0, bottom), cv::Point(right, bottom)})
    if (copy.shown.at<std::uint8_t>(corner) != 0) MarkCornerTriangle(copy.grey, corner, copy.shown);
  // The canvas of a transparent picture: its edge is no structure either.
  cv::erode(copy.shown, copy.shown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::Scalar(255));
}
