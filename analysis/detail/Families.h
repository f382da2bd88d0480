#pragma once
// The level each family of edges tells on its own.

#include <optional>
#include <vector>

#include "analysis/detail/Segments.h"

struct FamilyLevel {
  double tilt = 0;     // degrees the picture's structure is turned, counter-clockwise
  double spread = 0;   // degrees: how far its members stray, length-weighted
  // Degrees: how far the family's edges within a few degrees of it stray. Lines of a scene
  // seen in perspective, or trees that lean, make it wide: the family then says little.
  double wideSpread = 0;
  double peakShare = 0;
  // Weight of the edges that recede to one point of the horizon (horizontal family).
  double receding = 0;
  double support = 0;  // weight of the members, in working pixels
  // Whether the tilt is the direction to the point the members converge on (vertical family)
  // rather than their common direction.
  bool converging = false;
  std::vector<std::size_t> members;  // indices into the segments
};

// The near-horizontal edges' common direction within +-`search` degrees, and how much of them
// recedes towards one point of the horizon. (`cx`, `cy`) is the centre of the working copy.
std::optional<FamilyLevel> HorizontalLevel(const std::vector<Segment>& segments, double cx, double cy, double search);

// The near-vertical edges: the point they converge to (their vanishing point, at infinity when
// the camera looked straight ahead), and the tilt of the direction from the centre of the
// working copy (`cx`, `cy`) to it.
std::optional<FamilyLevel> VerticalLevel(const std::vector<Segment>& segments, double cx, double cy, double search);

// The separate straight things a family's members lie on: pieces along one line (a horizon
// broken by trees, the two edges of one cable or pole) count once.
struct DistinctLines {
  int count = 0;
  double longest = 0;  // share of the copy's width (horizontal) or height (vertical) the longest one spans
};
DistinctLines LinesOfFamily(const std::vector<Segment>& segments, const FamilyLevel& level, bool vertical, double width,
                            double height);
