#pragma once
// Finding the level of a picture by itself: the tilt of its dominant horizontal and vertical
// structure (a horizon, buildings, door frames, the lines of a page).

#include <optional>
#include <vector>

#include "platform/Bitmap.h"

enum class LevelFamily { Horizontal, Vertical, Text };

// "horizontal", "vertical" or "text".
const char* LevelFamilyName(LevelFamily family);

// A straight edge the estimate levelled by, in the picture's pixels, y down from the top row
// as displayed.
struct LevelLine {
  double x0, y0, x1, y1;
};

struct LevelEstimate {
  // Turning the picture by this many degrees (counter-clockwise as displayed) makes its
  // structure level and plumb; within +-20.
  double degrees = 0;
  LevelFamily family = LevelFamily::Horizontal;
  int support = 0;          // edges (or text lines) that agree on it
  double confidence = 0;    // in (0, 1]: from their support and how closely they agree
  std::vector<LevelLine> lines;
};

// nullopt when the picture has no clear structure, when its families of edges disagree, or when
// the estimate cannot be made (no memory). The same picture gives the same answer on any number
// of threads.
std::optional<LevelEstimate> EstimateLevel(const Bitmap& picture);

// EstimateLevel's degrees.
std::optional<double> FindLevelDegrees(const Bitmap& picture);
