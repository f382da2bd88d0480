#pragma once
// The straight edges of the working copy that may vote on its level.

#include <vector>

#include "analysis/detail/WorkingCopy.h"

struct Segment {
  // Ends in working pixels, y down from the top.
  double x0, y0, x1, y1;
  double length;
  // Direction in degrees, counter-clockwise as displayed, in (-90, 90].
  double angle;
  // How much the segment may say: its length, less for soft or faint edges (streaks, ripples).
  double weight;
};

// Degrees from level (within +-45) of a direction in (-90, 90], and whether it is nearer to
// vertical than to horizontal.
double FromLevel(double angle);
bool NearVertical(double angle);

// Every edge of at least `minLength` working pixels whose both sides are the picture's own,
// in a fixed order (the detector's). Throws what OpenCV throws.
std::vector<Segment> FindSegments(const WorkingCopy& copy, double minLength);
