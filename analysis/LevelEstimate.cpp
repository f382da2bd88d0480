// The estimate works on a reduced grey copy. OpenCV's line segment detector finds its straight
// edges; those that are not structure weigh little (detail/Segments), and the near-horizontal
// and near-vertical ones each tell a level of their own (detail/Families). Where both speak
// they must agree within twice the larger of their spreads, or there is no answer; a family too
// weak to answer still vetoes one it contradicts unless its edges recede, a roll from
// converging verticals needs more support than a common direction, and one lone cable or pole
// never answers. A page's text rows are measured again by their profile (detail/TextProfile).
// The detector runs on fixed bands whatever the thread count and the RANSAC draws with a fixed
// seed, so the answer does not depend on how many threads there are.

#include "analysis/LevelEstimate.h"

#include <algorithm>
#include <cmath>

#include "analysis/detail/Families.h"
#include "analysis/detail/Segments.h"
#include "analysis/detail/TextProfile.h"
#include "analysis/detail/WorkingCopy.h"

namespace {

constexpr int kWorkingSide = 1024;
constexpr int kPageSide = 2048;
constexpr double kSearchDegrees = 20.0;
// Segments shorter than this share of the working copy's longer side are texture, not structure.
constexpr double kMinSegmentShare = 0.03;
// A family must be backed by edges weighing this many times the working copy's longer side,
// and by this share of all the edges' weight.
constexpr double kMinSupportSides = 0.5;
constexpr double kMinSupportShare = 0.08;
// The direction to a vanishing point is as good as the point: a few short edges leave it
// swinging. A roll from converging edges needs this many times the support.
constexpr double kConvergingSupportFactor = 3.0;
// A family with this much support, too little to answer, still vetoes one it contradicts.
constexpr double kWitnessSides = 0.25;
// Spreads below this are within what the detector can tell apart.
constexpr double kSpreadFloor = 0.1;
constexpr double kMinConfidence = 0.2;
// A family of one straight thing answers only when it spans this share of the picture.
constexpr double kLoneLineSpan = 0.6;
// A family whose edges within a few degrees stray this far (RMS) keeps a third of its say.
constexpr double kWideSpreadScale = 1.0;
// A family whose members weigh less than this share of the edges within a few degrees of it
// loses say in proportion.
constexpr double kFullPeakShare = 0.6;
// A page's rows at its tilt are this much sharper than a degree off.
constexpr double kMinSharpness = 1.5;

struct Family {
  LevelFamily name;
  FamilyLevel level;
  double confidence;
};

double Confidence(const FamilyLevel& level, double side) {
  const double supportPart = 1 - std::exp(-level.support / side);
  const double spread = std::max(level.wideSpread, kSpreadFloor);
  // Trunks that each lean their own way: few of the edges near the family's direction agree
  // on it.
  const double agreeing = std::min(1.0, level.peakShare / kFullPeakShare);
  return supportPart * agreeing * std::exp(-(spread / kWideSpreadScale) * (spread / kWideSpreadScale));
}

// Edges receding in perspective outweighing the level ones: those may be no level either. A
// page has no perspective; its text only looks as if some of its edges met.
bool Recedes(const FamilyLevel& level, bool page) { return !page && level.receding > level.support; }

std::optional<Family> Qualified(LevelFamily name, const std::optional<FamilyLevel>& level,
                                const std::vector<Segment>& segments, const WorkingCopy& copy, double total, bool page) {
  const double side = std::max(copy.grey.cols, copy.grey.rows);
  if (level && Recedes(*level, page)) return std::nullopt;
  const double needed = kMinSupportSides * side * (level && level->converging ? kConvergingSupportFactor : 1.0);
  if (!level || level->support < needed || level->support < kMinSupportShare * total) return std::nullopt;
  // One cable or pole across the sky is no level; one line across the whole picture may be a
  // horizon.
  const DistinctLines lines =
      LinesOfFamily(segments, *level, name == LevelFamily::Vertical, copy.grey.cols, copy.grey.rows);
  if (lines.count < 2 && (name == LevelFamily::Vertical || lines.longest < kLoneLineSpan)) return std::nullopt;
  return Family{name, *level, Confidence(*level, side)};
}

bool Disagree(const FamilyLevel& a, const FamilyLevel& b) {
  return std::fabs(a.tilt - b.tilt) > 2 * std::max({a.spread, b.spread, kSpreadFloor});
}

// One family's answer, or both families' when they agree; nullopt when they disagree.
std::optional<Family> Decide(const std::optional<Family>& horizontal, const std::optional<Family>& vertical) {
  if (!horizontal || !vertical) return horizontal ? horizontal : vertical;
  const FamilyLevel& h = horizontal->level;
  const FamilyLevel& v = vertical->level;
  const double hs = std::max(h.spread, kSpreadFloor), vs = std::max(v.spread, kSpreadFloor);
  if (Disagree(h, v)) return std::nullopt;
  const double hw = h.support / (hs * hs), vw = v.support / (vs * vs);
  Family both = hw >= vw ? *horizontal : *vertical;
  both.level.tilt = (h.tilt * hw + v.tilt * vw) / (hw + vw);
  both.level.members = h.members;
  both.level.members.insert(both.level.members.end(), v.members.begin(), v.members.end());
  both.confidence = std::min(1.0, std::max(horizontal->confidence, vertical->confidence));
  return both;
}

std::vector<LevelLine> LinesOf(const std::vector<Segment>& segments, const std::vector<std::size_t>& members,
                               double factor) {
  std::vector<LevelLine> lines;
  const auto at = [factor](double v) { return (v + 0.5) * factor - 0.5; };
  for (std::size_t i : members) {
    const Segment& s = segments[i];
    lines.push_back({at(s.x0), at(s.y0), at(s.x1), at(s.y1)});
  }
  return lines;
}

// A page's tilt from its text rows, near the tilt its edges gave.
std::optional<TextLevel> PageTilt(const Bitmap& picture, double around) {
  WorkingCopy page = MakeWorkingCopy(picture, kPageSide);
  if (page.grey.empty()) return std::nullopt;
  // The canvas of a turned page is no ink: its corners would pull the rows towards their edges.
  MarkCanvas(page);
  page.grey.setTo(255, page.shown == 0);
  std::optional<TextLevel> text = ProfileTilt(page.grey, around, 0.5);
  if (!text || text->sharpness < kMinSharpness || text->rows < 5) return std::nullopt;
  return text;
}

std::optional<LevelEstimate> Estimate(const Bitmap& picture) {
  WorkingCopy copy = MakeWorkingCopy(picture, kWorkingSide);
  if (copy.grey.empty() || copy.grey.cols < 8 || copy.grey.rows < 8) return std::nullopt;
  MarkCanvas(copy);
  const double side = std::max(copy.grey.cols, copy.grey.rows);
  const std::vector<Segment> segments = FindSegments(copy, kMinSegmentShare * side);
  double total = 0;
  for (const Segment& s : segments) total += s.weight;
  if (segments.empty()) return std::nullopt;

  const double cx = (copy.grey.cols - 1) / 2.0, cy = (copy.grey.rows - 1) / 2.0;
  const bool page = LooksLikePage(copy.grey);
  const std::optional<FamilyLevel> horizontalLevel = HorizontalLevel(segments, cx, cy, kSearchDegrees);
  const std::optional<FamilyLevel> verticalLevel = VerticalLevel(segments, cx, cy, kSearchDegrees);
  const std::optional<Family> horizontal = Qualified(LevelFamily::Horizontal, horizontalLevel, segments, copy, total, page);
  const std::optional<Family> vertical = Qualified(LevelFamily::Vertical, verticalLevel, segments, copy, total, page);
  std::optional<Family> chosen = Decide(horizontal, vertical);
  if (!chosen) return std::nullopt;
  // A family too weak to answer may still contradict the one that does; one whose edges recede
  // tells no level, only where they meet, and contradicts nothing.
  if (!horizontal != !vertical) {
    const std::optional<FamilyLevel>& other = horizontal ? verticalLevel : horizontalLevel;
    if (other && !Recedes(*other, page) && other->support >= kWitnessSides * side && Disagree(chosen->level, *other))
      return std::nullopt;
  }

  LevelEstimate estimate;
  estimate.family = chosen->name;
  estimate.degrees = -chosen->level.tilt;
  estimate.support = static_cast<int>(chosen->level.members.size());
  estimate.confidence = chosen->confidence;
  estimate.lines = LinesOf(segments, chosen->level.members, copy.factor);
  if (horizontal && page) {
    if (const std::optional<TextLevel> text = PageTilt(picture, horizontal->level.tilt)) {
      estimate.family = LevelFamily::Text;
      estimate.degrees = -text->tilt;
      estimate.support = text->rows;
      estimate.confidence = std::max(estimate.confidence, std::min(1.0, (text->sharpness - 1) / 2));
      estimate.lines = LinesOf(segments, horizontal->level.members, copy.factor);
    }
  }
  if (estimate.confidence < kMinConfidence || std::fabs(estimate.degrees) > kSearchDegrees) return std::nullopt;
  return estimate;
}

}  // namespace

const char* LevelFamilyName(LevelFamily family) {
  switch (family) {
    case LevelFamily::Horizontal:
      return "horizontal";
    case LevelFamily::Vertical:
      return "vertical";
    case LevelFamily::Text:
      return "text";
  }
  return "horizontal";
}

std::optional<LevelEstimate> EstimateLevel(const Bitmap& picture) {
  if (picture.width <= 0 || picture.height <= 0 || !HasAllRows(picture)) return std::nullopt;
  try {
    return Estimate(picture);
  } catch (const cv::Exception&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<double> FindLevelDegrees(const Bitmap& picture) {
  const std::optional<LevelEstimate> estimate = EstimateLevel(picture);
  if (!estimate) return std::nullopt;
  return estimate->degrees;
}
