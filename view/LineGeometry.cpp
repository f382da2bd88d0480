#include "view/LineGeometry.h"

#include <cmath>

#include "session/AngleText.h"

double LineTiltDegrees(Point start, Point end, std::int32_t width, std::int32_t height, std::int32_t zoomedWidth,
                       std::int32_t zoomedHeight) {
  if (width <= 0 || height <= 0 || zoomedWidth <= 0 || zoomedHeight <= 0) return 0.0;
  const double dx = (static_cast<double>(end.x) - start.x) * width / zoomedWidth;
  // Viewport y grows downwards; the tilt is counter-clockwise as seen.
  const double dy = (static_cast<double>(start.y) - end.y) * height / zoomedHeight;
  if (dx == 0 && dy == 0) return 0.0;
  double tilt = RadiansToDegrees(std::atan2(dy, dx));
  // A line has no direction: drawn right to left it is the same line.
  if (tilt > 90) tilt -= 180;
  if (tilt <= -90) tilt += 180;
  return tilt;
}

double StraightenedAngle(double angle, double tiltDegrees) {
  double turn = tiltDegrees;
  if (tiltDegrees > 45) turn = tiltDegrees - 90;
  if (tiltDegrees < -45) turn = tiltDegrees + 90;
  return angle - DegreesToRadians(turn);
}
