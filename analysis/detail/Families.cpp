// Horizontal edges: a horizon or the level lines of a scene face the camera, so their tilts
// agree; the peak of a length-weighted histogram of tilts, refined by the mean near it. Lines
// that recede to a point near the picture (a road, a boardwalk) are measured, so that they can
// outweigh the family, which then says nothing.
//
// Vertical edges converge when the camera looks up or down, so their mean tilt is not the
// picture's roll: that is the direction from the centre to their vanishing point, when they
// // converge, and their common direction when they are parallel. The point is found by RANSAC:
// pairs of the longest edges (never two pieces of one line), drawn with a fixed seed in a fixed
// order, propose a point; the one most edge length points at wins and is refined by least
// squares over its edges, then by reweighted least squares in which an edge's say fades
// smoothly with how far it misses the point: with a hard cut, the few edges near the cut that a
// crop or a tilt lets in or out would move the point, and the roll with it.

#include "analysis/detail/Families.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <limits>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBinDegrees = 0.05;
constexpr double kPeakSpreadDegrees = 0.4;
constexpr double kMemberDegrees = 0.5;
constexpr double kWideDegrees = 3.0;
// Edges converging on one point whose directions stray by more than this (RMS) recede.
constexpr double kRecedingDegrees = 0.45;
// Lines recede to a point within this many half sides of the centre; beyond it they are as
// good as parallel, and a few of them lining up by chance tell nothing.
constexpr double kRecedingFarthest = 8.0;
// An edge belongs to a vanishing point when it points at it within this many degrees.
constexpr double kPointDegrees = 0.6;
constexpr int kRansacRounds = 400;
// The refit's weights fall to nothing at this many degrees of aim (Tukey's biweight), over
// this many passes.
constexpr double kRefitDegrees = 3 * kPointDegrees;
constexpr int kRefitPasses = 8;
// Pieces of a family this close across their direction (a share of the copy's longer side)
// belong to one straight thing.
constexpr double kDistinctApart = 0.03;
// Edges this close in direction and position lie on one line (the copy's half side is 1).
constexpr double kCollinearSine = 0.02;
constexpr double kCollinearApart = 0.01;
// Pairs are drawn from this many of the heaviest edges: with few, a crop that drops a handful of
// heavy edges changes which points are proposed at all.
constexpr std::size_t kRansacCandidates = 120;
constexpr unsigned kRansacSeed = 20240917u;

double PeakTilt(const std::vector<Segment>& segments, const std::vector<std::size_t>& near, double range) {
  const int bins = static_cast<int>(std::lround(2 * range / kBinDegrees)) + 1;
  std::vector<double> histogram(static_cast<std::size_t>(bins), 0.0);
  const int spread = static_cast<int>(std::lround(kPeakSpreadDegrees / kBinDegrees));
  for (std::size_t i : near) {
    const Segment& s = segments[i];
    const int centre = static_cast<int>(std::lround((FromLevel(s.angle) + range) / kBinDegrees));
    for (int b = std::max(0, centre - spread); b <= std::min(bins - 1, centre + spread); ++b)
      histogram[static_cast<std::size_t>(b)] += s.weight * (spread + 1 - std::abs(b - centre));
  }
  const auto best = std::max_element(histogram.begin(), histogram.end());
  return static_cast<double>(best - histogram.begin()) * kBinDegrees - range;
}

// The weighted mean tilt of the edges within `radius` of `around`, with its members.
FamilyLevel MeanNear(const std::vector<Segment>& segments, const std::vector<std::size_t>& near, double around,
                     double radius) {
  FamilyLevel level;
  double sum = 0;
  for (std::size_t i : near) {
    const double tilt = FromLevel(segments[i].angle);
    if (std::fabs(tilt - around) > radius) continue;
    sum += tilt * segments[i].weight;
    level.support += segments[i].weight;
    level.members.push_back(i);
  }
  level.tilt = level.support > 0 ? sum / level.support : around;
  double square = 0;
  for (std::size_t i : level.members) {
    const double d = FromLevel(segments[i].angle) - level.tilt;
    square += d * d * segments[i].weight;
  }
  level.spread = level.support > 0 ? std::sqrt(square / level.support) : 0;
  return level;
}

using Vec3 = std::array<double, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Edges in coordinates centred on the working copy, y up, scaled so that the copy's longer
// side is about 2: homogeneous points then stay well conditioned.
struct CentredEdge {
  double mx, my;  // midpoint
  double ux, uy;  // unit direction
  Vec3 line;      // through both ends, (a, b) of unit length
  double weight;
};

// Degrees between the edge and the direction from its midpoint to the point `p`.
double AimError(const CentredEdge& e, const Vec3& p) {
  double dx = p[0] - e.mx * p[2], dy = p[1] - e.my * p[2];
  const double norm = std::hypot(dx, dy);
  if (norm == 0) return 90;
  dx /= norm;
  dy /= norm;
  const double sine = std::fabs(e.ux * dy - e.uy * dx);
  return std::asin(std::min(1.0, sine)) * 180.0 / kPi;
}

// The point that the edges' lines pass nearest, each with its say `w`: the eigenvector of the
// smallest eigenvalue of sum w l l^T.
Vec3 WeightedPoint(const std::vector<CentredEdge>& edges, const std::vector<double>& w) {
  cv::Matx33d m = cv::Matx33d::zeros();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (w[i] <= 0) continue;
    const Vec3& l = edges[i].line;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m(r, c) += w[i] * l[static_cast<std::size_t>(r)] * l[static_cast<std::size_t>(c)];
  }
  cv::Mat values, vectors;
  cv::eigen(cv::Mat(m), values, vectors);
  return {vectors.at<double>(2, 0), vectors.at<double>(2, 1), vectors.at<double>(2, 2)};
}

Vec3 LeastSquaresPoint(const std::vector<CentredEdge>& edges, const std::vector<std::size_t>& members) {
  std::vector<double> w(edges.size(), 0.0);
  for (std::size_t i : members) w[i] = edges[i].weight;
  return WeightedPoint(edges, w);
}

// From `p`, the point refitted with every edge's say fading with its aim error.
Vec3 SteadyPoint(const std::vector<CentredEdge>& edges, Vec3 p) {
  std::vector<double> w(edges.size());
  for (int pass = 0; pass < kRefitPasses; ++pass) {
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const double u = AimError(edges[i], p) / kRefitDegrees;
      w[i] = u < 1 ? edges[i].weight * (1 - u * u) * (1 - u * u) : 0;
    }
    p = WeightedPoint(edges, w);
  }
  return p;
}

struct Vanishing {
  Vec3 point;
  std::vector<std::size_t> members;  // indices into the edges
  double support = 0;
};

std::vector<CentredEdge> CentredEdges(const std::vector<Segment>& segments, const std::vector<std::size_t>& chosen,
                                      double cx, double cy) {
  const double scale = 1.0 / std::max(cx, cy);
  std::vector<CentredEdge> edges;
  for (std::size_t i : chosen) {
    const Segment& s = segments[i];
    const Vec3 a{(s.x0 - cx) * scale, (cy - s.y0) * scale, 1}, b{(s.x1 - cx) * scale, (cy - s.y1) * scale, 1};
    Vec3 line = Cross(a, b);
    const double norm = std::hypot(line[0], line[1]);
    for (double& v : line) v /= norm;
    const double ux = (b[0] - a[0]), uy = (b[1] - a[1]), length = std::hypot(ux, uy);
    edges.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, ux / length, uy / length, line, s.weight});
  }
  return edges;
}

// Pieces of one straight line meet anywhere along it: they tell no vanishing point.
bool Collinear(const CentredEdge& a, const CentredEdge& b) {
  const double sine = std::fabs(a.ux * b.uy - a.uy * b.ux);
  const double apart = std::fabs(a.line[0] * b.mx + a.line[1] * b.my + a.line[2]);
  return sine < kCollinearSine && apart < kCollinearApart;
}

std::vector<std::size_t> MembersOf(const std::vector<CentredEdge>& edges, const Vec3& p, double* support) {
  std::vector<std::size_t> members;
  *support = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (AimError(edges[i], p) > kPointDegrees) continue;
    members.push_back(i);
    *support += edges[i].weight;
  }
  return members;
}

// The point most of the edges' weight points at: RANSAC over pairs of the heaviest edges (ties
// broken by their order) proposing points within `farthest` half sides of the centre, then least
// squares over its members.
std::optional<Vanishing> FindVanishingPoint(const std::vector<CentredEdge>& edges, double farthest) {
  if (edges.size() < 2) return std::nullopt;
  std::vector<std::size_t> order(edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return edges[a].weight > edges[b].weight; });
  order.resize(std::min(order.size(), kRansacCandidates));

  std::mt19937 rng(kRansacSeed);
  Vanishing best;
  best.support = -1;
  const auto n = static_cast<std::uint32_t>(order.size());
  for (int round = 0; round < kRansacRounds; ++round) {
    const std::size_t i = order[rng() % n], j = order[rng() % n];
    if (i == j || Collinear(edges[i], edges[j])) continue;
    const Vec3 p = Cross(edges[i].line, edges[j].line);
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
    if (std::hypot(p[0], p[1]) > farthest * std::fabs(p[2])) continue;
    double support = 0;
    MembersOf(edges, p, &support);
    if (support > best.support) {
      best.support = support;
      best.point = p;
    }
  }
  if (best.support <= 0) return std::nullopt;
  best.members = MembersOf(edges, best.point, &best.support);
  for (int pass = 0; pass < 2 && best.members.size() >= 2; ++pass) {
    best.point = LeastSquaresPoint(edges, best.members);
    best.members = MembersOf(edges, best.point, &best.support);
  }
  if (best.members.size() >= 2) {
    best.point = SteadyPoint(edges, best.point);
    best.members = MembersOf(edges, best.point, &best.support);
  }
  if (best.members.size() < 2) return std::nullopt;
  return best;
}

// How far the directions of the straight lines the members lie on stray from their mean,
// length-weighted RMS: 0 for parallel edges, large for edges converging to a point near the
// picture. Pieces of one line (a horizon broken by trees, an edge cut by the detector's bands)
// count as that line, so the noise of short pieces does not pass for convergence.
double Convergence(const std::vector<CentredEdge>& edges, const std::vector<std::size_t>& members) {
  struct Piece {
    double crossing, angle, weight;
  };
  std::vector<Piece> pieces;
  for (std::size_t i : members) {
    const CentredEdge& e = edges[i];
    // Where its line crosses the middle column, or row for an edge nearer vertical.
    const bool steep = std::fabs(e.uy) > std::fabs(e.ux);
    const double crossing = steep ? e.mx - e.my * e.ux / e.uy : e.my - e.mx * e.uy / e.ux;
    pieces.push_back({crossing, FromLevel(std::atan2(e.uy, e.ux) * 180.0 / kPi), e.weight});
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.crossing < b.crossing; });
  std::vector<Piece> lines;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k == 0 || pieces[k].crossing - pieces[k - 1].crossing > 2 * kDistinctApart) {
      lines.push_back({0, 0, 0});
    }
    lines.back().angle += pieces[k].angle * pieces[k].weight;
    lines.back().weight += pieces[k].weight;
  }
  double sum = 0, weight = 0;
  for (Piece& line : lines) {
    line.angle /= line.weight;
    sum += line.angle * line.weight;
    weight += line.weight;
  }
  if (weight <= 0) return 0;
  const double mean = sum / weight;
  double square = 0;
  for (const Piece& line : lines) square += (line.angle - mean) * (line.angle - mean) * line.weight;
  return std::sqrt(square / weight);
}

// The edges of `family` (near-vertical or not) within the search.
std::vector<std::size_t> FamilyOf(const std::vector<Segment>& segments, bool vertical, double search) {
  std::vector<std::size_t> near;
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (NearVertical(segments[i].angle) == vertical && std::fabs(FromLevel(segments[i].angle)) <= search + kMemberDegrees)
      near.push_back(i);
  return near;
}

// The edges' common direction: the histogram's peak, refined by the mean near it.
std::optional<FamilyLevel> CommonDirection(const std::vector<Segment>& segments, const std::vector<std::size_t>& near,
                                           double search) {
  if (near.empty()) return std::nullopt;
  FamilyLevel level = MeanNear(segments, near, PeakTilt(segments, near, search + kMemberDegrees), kMemberDegrees);
  level = MeanNear(segments, near, level.tilt, kMemberDegrees / 2);
  // The direction from the tighter pass: edges a little off the peak (ripples below a horizon)
  // belong to the family's support but do not pull it.
  const double tilt = level.tilt;
  level = MeanNear(segments, near, tilt, kMemberDegrees);
  level.tilt = tilt;
  if (level.support <= 0 || std::fabs(level.tilt) > search) return std::nullopt;
  const FamilyLevel wide = MeanNear(segments, near, level.tilt, kWideDegrees);
  level.wideSpread = wide.spread;
  level.peakShare = level.support / wide.support;
  return level;
}

// The tilt of the direction from the centre to the vertical vanishing point, with the spread
// of its edges' aim.
std::optional<FamilyLevel> RollTowards(const Vanishing& vanishing, const std::vector<CentredEdge>& edges,
                                       const std::vector<std::size_t>& near, double search) {
  const Vec3& p = vanishing.point;
  // The picture's up, as seen from its centre.
  double dx = p[0], dy = p[1];
  if (dy < 0) {
    dx = -dx;
    dy = -dy;
  }
  FamilyLevel level;
  level.tilt = std::atan2(-dx, dy) * 180.0 / kPi;
  if (std::fabs(level.tilt) > search) return std::nullopt;
  level.support = vanishing.support;
  double square = 0;
  for (std::size_t i : vanishing.members) {
    const double e = AimError(edges[i], p);
    square += e * e * edges[i].weight;
    level.members.push_back(near[i]);
  }
  level.spread = std::sqrt(square / level.support);
  double wideWeight = 0, wideSquare = 0;
  for (const CentredEdge& e : edges) {
    const double aim = AimError(e, p);
    if (aim > kWideDegrees) continue;
    wideWeight += e.weight;
    wideSquare += aim * aim * e.weight;
  }
  level.wideSpread = std::sqrt(wideSquare / wideWeight);
  level.peakShare = level.support / wideWeight;
  level.converging = true;
  return level;
}

}  // namespace

std::optional<FamilyLevel> HorizontalLevel(const std::vector<Segment>& segments, double cx, double cy, double search) {
  const std::vector<std::size_t> near = FamilyOf(segments, false, search);
  std::optional<FamilyLevel> level = CommonDirection(segments, near, search);
  if (!level) return std::nullopt;
  // Lines that recede into the picture converge on a point of the horizon: their directions
  // say where that point is, not which way is level.
  const std::vector<CentredEdge> edges = CentredEdges(segments, near, cx, cy);
  if (const std::optional<Vanishing> receding = FindVanishingPoint(edges, kRecedingFarthest);
      receding && Convergence(edges, receding->members) > kRecedingDegrees)
    level->receding = receding->support;
  return level;
}

std::optional<FamilyLevel> VerticalLevel(const std::vector<Segment>& segments, double cx, double cy, double search) {
  const std::vector<std::size_t> near = FamilyOf(segments, true, search);
  const std::vector<CentredEdge> edges = CentredEdges(segments, near, cx, cy);
  const std::optional<Vanishing> vanishing = FindVanishingPoint(edges, std::numeric_limits<double>::infinity());
  if (!vanishing) return std::nullopt;
  // Parallel verticals (the camera looked straight ahead): their common direction.
  if (Convergence(edges, vanishing->members) <= kRecedingDegrees) return CommonDirection(segments, near, search);
  return RollTowards(*vanishing, edges, near, search);
}

DistinctLines LinesOfFamily(const std::vector<Segment>& segments, const FamilyLevel& level, bool vertical, double width,
                            double height) {
  const double direction = (vertical ? 90.0 : 0.0) + level.tilt;
  const double ux = std::cos(direction * kPi / 180), uy = -std::sin(direction * kPi / 180);  // y down
  struct Piece {
    double offset, from, to;
  };
  std::vector<Piece> pieces;
  for (std::size_t i : level.members) {
    const Segment& s = segments[i];
    const double a = s.x0 * ux + s.y0 * uy, b = s.x1 * ux + s.y1 * uy;
    // Where its line crosses the middle column (row, for a vertical family): pieces of one line
    // cross at one place, however the lines of the family lean or converge.
    const double offset = vertical ? s.x0 + (height / 2 - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0)
                                   : s.y0 + (width / 2 - s.x0) * (s.y1 - s.y0) / (s.x1 - s.x0);
    pieces.push_back({offset, std::min(a, b), std::max(a, b)});
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
  DistinctLines lines;
  const double apart = kDistinctApart * std::max(width, height);
  for (std::size_t k = 0; k < pieces.size();) {
    double from = pieces[k].from, to = pieces[k].to;
    std::size_t next = k + 1;
    while (next < pieces.size() && pieces[next].offset - pieces[next - 1].offset <= apart) {
      from = std::min(from, pieces[next].from);
      to = std::max(to, pieces[next].to);
      ++next;
    }
    ++lines.count;
    lines.longest = std::max(lines.longest, (to - from) / (vertical ? height : width));
    k = next;
  }
  return lines;
}
