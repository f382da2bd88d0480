#pragma once
// Straightening by a drawn line: the line's tilt in the picture as displayed, and the angle that
// makes it level (or plumb, for a line nearer upright).

#include <cstdint>

#include "session/AppState.h"

// The tilt in degrees, counter-clockwise as displayed and within (-90, 90], of the line from
// `start` to `end` in viewport pixels over a picture of `width` x `height` pixels drawn at
// `zoomedWidth` x `zoomedHeight`: the two points are taken back to picture pixels first, so the
// zoom's rounding does not bend the measure. 0 for a line of no length.
double LineTiltDegrees(Point start, Point end, std::int32_t width, std::int32_t height, std::int32_t zoomedWidth,
                       std::int32_t zoomedHeight);

// The angle (radians) after straightening by a line of `tiltDegrees`: the line becomes level
// when its tilt is at most 45 degrees either way, otherwise plumb.
double StraightenedAngle(double angle, double tiltDegrees);
