/*
 * Turns pointer positions into an angle and the source rectangle into an outline. SourceOutline
 * centres its corners on the origin, the point RotatePoints turns about, so rotation has to come
 * before OffsetPoints moves the outline away.
 */
#include "view/DragGeometry.h"

#include <cmath>
#include <numbers>

#include "view/CanvasGeometry.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Grows when the pointer goes counter-clockwise around the centre on the screen.
double Direction(Point p, Point centre) {
  // With x passed first, zero points straight down the screen and pi / 2 to the right.
  return std::atan2(static_cast<double>(p.x - centre.x), static_cast<double>(p.y - centre.y));
}

bool OnCentre(Point p, Point centre) { return p.x == centre.x && p.y == centre.y; }

// Casting a double outside the int range is undefined, hence the clamp; the negated test sends NaN
// to INT32_MIN.
std::int32_t TruncateToInt(double value) {
  // Beyond the int range (a huge picture at high zoom) the outline is off screen anyway.
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

}  // namespace

void RotatePoints(Point* points, int count, double t) {
  const double c = std::cos(t);
  const double s = std::sin(t);
  for (int i = 0; i < count; ++i) {
    // Both coordinates are copied first, since the new y needs the old x.
    const double x = points[i].x;
    const double y = points[i].y;
    points[i].x = TruncateToInt(x * c + y * s);
    points[i].y = TruncateToInt(y * c - x * s);
  }
}

void OffsetPoints(Point* points, int count, std::int32_t dx, std::int32_t dy) {
  for (int i = 0; i < count; ++i) {
    points[i].x = static_cast<std::int32_t>(static_cast<std::int64_t>(points[i].x) + dx);
    points[i].y = static_cast<std::int32_t>(static_cast<std::int64_t>(points[i].y) + dy);
  }
}

Outline SourceOutline(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t zoomPercent) {
  const std::int32_t hw = ZoomedLength(sourceWidth, zoomPercent) / 2;
  const std::int32_t hh = ZoomedLength(sourceHeight, zoomPercent) / 2;
  return {Point{-hw, -hh}, Point{hw, -hh}, Point{hw, hh}, Point{-hw, hh}};
}

double SweptAngle(Point start, Point current, Point centre) {
  if (OnCentre(start, centre) || OnCentre(current, centre)) return 0.0;
  // fmod keeps its dividend's sign, so a turn is added first: from 3 pi / 4 to -3 pi / 4 gives -3
  // pi / 2 + 2 pi = pi / 2.
  return std::fmod(Direction(current, centre) - Direction(start, centre) + kTwoPi, kTwoPi);
}

double CommittedAngle(double angle, double swept) {
  const double sum = angle + swept;
  return std::fmod(sum + kTwoPi, kTwoPi);
}
