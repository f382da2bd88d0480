#include "view/LineGeometry.h"

#include <cmath>

#include "session/AngleText.h"

double LineTiltDegrees(PicturePoint start, PicturePoint end) {
  const double dx = end.x - start.x;
  // Picture y grows downwards; the tilt is counter-clockwise as seen.
  const double dy = start.y - end.y;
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
