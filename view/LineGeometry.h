#pragma once
// Straightening by a drawn line: the line's tilt in the picture as displayed, and the angle that
// makes it level (or plumb, for a line nearer upright).

#include <cstdint>

#include "session/AppState.h"

// A point on the rendering in its own pixels, from its top-left corner, unrounded: where a line's
// end lies whatever the zoom and scrolling.
struct PicturePoint {
  double x = 0, y = 0;
};

// The tilt in degrees, counter-clockwise as displayed and within (-90, 90], of the line from
// `start` to `end` on the rendering; measured in its pixels, not the screen's, so the zoom's
// rounding does not bend it. 0 for a line of no length.
double LineTiltDegrees(PicturePoint start, PicturePoint end);

// The angle (radians) after straightening by a line of `tiltDegrees`: the line becomes level
// when its tilt is at most 45 degrees either way, otherwise plumb.
double StraightenedAngle(double angle, double tiltDegrees);
