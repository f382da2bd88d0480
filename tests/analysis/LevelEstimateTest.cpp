// Automatic level on pictures made here: the sign and size of the answer against the turn the
// engine really applied, the same answer however the picture is stored or threaded, and none
// where there is nothing to level by. Accuracy in numbers is measured by bench/LevelBench.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <opencv2/core.hpp>
#include <random>
#include <thread>
#include <vector>

#include "platform/BmpLayout.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "analysis/AnalysisThreads.h"
#include "analysis/LevelEstimate.h"

namespace {

constexpr double kPi = std::numbers::pi;

double Radians(double degrees) { return degrees * kPi / 180; }

void FillGrey(Bitmap& b, int x0, int y0, int x1, int y1, std::uint8_t grey) {
  for (int y = std::max(y0, 0); y < std::min(y1, b.height); ++y) {
    std::uint8_t* row = b.RowFromBottom(y);
    for (int x = std::max(x0, 0); x < std::min(x1, b.width); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
  }
}

// A level facade: rows and columns of dark windows on a light wall, with some noise.
BitmapPtr Facade(int w, int h) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  FillGrey(*b, 0, 0, w, h, 170);
  const int cell = w / 10;
  for (int y = cell / 3; y + cell / 2 < h; y += cell)
    for (int x = cell / 4; x + cell / 2 < w; x += cell) FillGrey(*b, x, y, x + cell / 2, y + cell * 2 / 3, 50);
  std::mt19937 rng(4);
  for (std::size_t i = 0; i < b->pixels.size(); ++i)
    b->pixels.data()[i] = static_cast<std::uint8_t>(std::clamp(b->pixels.data()[i] + int(rng() % 21) - 10, 0, 255));
  return b;
}

double AppliedDegrees(const Bitmap& b, double degrees) {
  RotationGeometry g;
  EXPECT_TRUE(ComputeRotationGeometry(b.width, b.height, Radians(degrees), SizeRule::CropToFit, &g));
  return std::atan2(g.ks, g.kc) * 180 / kPi;
}

TEST(LevelEstimate, UndoesTheTurnTheEngineApplied) {
  BitmapPtr level = Facade(800, 600);
  for (double degrees : {-14.0, -3.0, 0.0, 0.5, 4.0, 9.5, 17.0}) {
    BitmapPtr turned = RotateBitmap(level.get(), Radians(degrees), SizeRule::CropToFit);
    ASSERT_NE(turned, nullptr);
    const std::optional<double> found = FindLevelDegrees(*turned);
    ASSERT_TRUE(found.has_value()) << degrees;
    EXPECT_NEAR(*found, -AppliedDegrees(*level, degrees), 0.3) << degrees;
  }
}

// A picture turned by 35 degrees has its structure 35 (or, folded, -55) away from level:
// neither is within 20 degrees, so there is nothing to answer.
TEST(LevelEstimate, NoAnswerBeyondTwentyDegrees) {
  BitmapPtr level = Facade(800, 600);
  BitmapPtr turned = RotateBitmap(level.get(), Radians(35), SizeRule::CropToFit);
  EXPECT_FALSE(FindLevelDegrees(*turned).has_value());
}

TEST(LevelEstimate, SameAnswerWhateverTheStorageAndThreads) {
  // Large enough to be reduced (by 3) before the search.
  BitmapPtr level = Facade(2100, 1400);
  BitmapPtr turned = RotateBitmap(level.get(), Radians(6.5), SizeRule::CropToFit);  // 32 bits
  const std::optional<double> found = FindLevelDegrees(*turned);
  ASSERT_TRUE(found.has_value());
  for (int threads : {1, 2, 7}) {
    cv::setNumThreads(threads);
    EXPECT_EQ(FindLevelDegrees(*turned), found) << threads;
  }

  // The same pixels as 24 bits and top-down.
  BitmapPtr flipped = CreateBitmap(turned->width, turned->height, 24, PixelBuffer::Init::Zeroed, true);
  for (int y = 0; y < turned->height; ++y) {
    const std::uint8_t* from = turned->RowFromBottom(y);
    std::uint8_t* to = flipped->RowFromBottom(y);
    for (int x = 0; x < turned->width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  const std::optional<double> again = FindLevelDegrees(*flipped);
  ASSERT_TRUE(again.has_value());
  EXPECT_NEAR(*again, *found, 0.05);

  // And as an 8-bit grey BMP's picture.
  BmpImagePtr grey = CreateBmpImage(turned->width, turned->height, 8);
  for (int i = 0; i < 256; ++i) grey->colorTable[static_cast<std::size_t>(i)] = 0x010101u * static_cast<std::uint32_t>(i);
  for (int y = 0; y < turned->height; ++y)
    for (int x = 0; x < turned->width; ++x) grey->MemoryRow(y)[x] = turned->RowFromBottom(y)[4 * x + 1];
  const std::optional<double> paletted = FindLevelDegrees(*PictureFromBmp(std::move(grey)));
  ASSERT_TRUE(paletted.has_value());
  EXPECT_NEAR(*paletted, *found, 0.05);
}

TEST(LevelEstimate, NothingToLevelBy) {
  std::mt19937 rng(9);
  BitmapPtr flat = CreateBitmap(400, 300, 24);
  FillGrey(*flat, 0, 0, 400, 300, 128);
  BitmapPtr noise = CreateBitmap(400, 300, 24);
  for (std::size_t i = 0; i < noise->pixels.size(); ++i) noise->pixels.data()[i] = static_cast<std::uint8_t>(rng());
  BitmapPtr tiny = CreateBitmap(1, 1, 24);
  BitmapPtr line = CreateBitmap(500, 2, 24);
  for (const Bitmap* picture : {flat.get(), noise.get(), tiny.get(), line.get()})
    EXPECT_FALSE(FindLevelDegrees(*picture).has_value()) << picture->width << "x" << picture->height;
}

// A sky with one straight thing in it. A horizon across the whole picture levels it; one
// cable across a part of the sky (both its edges one line) is no level, whatever its slope.
BitmapPtr Sky(int w, int h) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  std::mt19937 rng(12);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->RowFromBottom(y);
    for (int x = 0; x < 3 * w; ++x) row[x] = static_cast<std::uint8_t>(150 + 60 * y / h + int(rng() % 13) - 6);
  }
  return b;
}

TEST(LevelEstimate, OneLineLevelsOnlyAcrossThePicture) {
  BitmapPtr horizon = Sky(900, 600);
  FillGrey(*horizon, 0, 0, 900, 240, 70);  // the ground, below the horizon (rows from the bottom)
  BitmapPtr turned = RotateBitmap(horizon.get(), Radians(3), SizeRule::CropToFit);
  const std::optional<double> found = FindLevelDegrees(*turned);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(*found, -AppliedDegrees(*horizon, 3), 0.1);

  BitmapPtr cable = Sky(900, 600);
  const double slope = std::tan(Radians(12));
  for (int x = 60; x < 420; ++x) {
    const int y = 420 + static_cast<int>(std::lround((x - 60) * slope));
    FillGrey(*cable, x, y, x + 1, y + 6, 40);
  }
  EXPECT_FALSE(FindLevelDegrees(*cable).has_value());
}

// Dark stripes standing on the right half of the picture and converging on a point high above
// its centre, as a building's edges do when the camera looks up: each leans, and their mean
// leans too, but the picture is level.
BitmapPtr LookingUp(int w, int h) {
  BitmapPtr b = CreateBitmap(w, h, 24);
  FillGrey(*b, 0, 0, w, h, 190);
  const double vx = w / 2.0, vy = 2.5 * h;  // the vanishing point, rows from the bottom
  for (int k = 0; k < 7; ++k) {
    const double foot = w * (0.56 + 0.06 * k);
    for (int y = h / 10; y < h * 9 / 10; ++y) {
      const double x = foot + (vx - foot) * y / vy;
      std::uint8_t* row = b->RowFromBottom(y);
      for (int xi = static_cast<int>(x) - 4; xi <= static_cast<int>(x) + 4; ++xi) row[3 * xi] = row[3 * xi + 1] = row[3 * xi + 2] = 40;
    }
  }
  return b;
}

TEST(LevelEstimate, ConvergingVerticalsGiveTheRoll) {
  BitmapPtr level = LookingUp(900, 700);
  for (double degrees : {0.0, 4.0, -7.0}) {
    BitmapPtr turned = degrees == 0 ? std::move(LookingUp(900, 700))
                                    : RotateBitmap(level.get(), Radians(degrees), SizeRule::CropToFit);
    const std::optional<LevelEstimate> found = EstimateLevel(*turned);
    ASSERT_TRUE(found.has_value()) << degrees;
    EXPECT_EQ(found->family, LevelFamily::Vertical) << degrees;
    EXPECT_NEAR(found->degrees, degrees == 0 ? 0.0 : -AppliedDegrees(*level, degrees), 0.3) << degrees;
  }
}

// A level horizon over water whose ripples, a little lighter streaks, run 0.4 degrees off it:
// they are near enough to count as the horizon's support, but must not pull its direction.
TEST(LevelEstimate, RipplesNearTheHorizonDoNotPullIt) {
  const int w = 900, h = 600;
  BitmapPtr sea = Sky(w, h);
  FillGrey(*sea, 0, 0, w, h / 2, 80);  // the water, below the horizon (rows from the bottom)
  const double slope = std::tan(Radians(0.4));
  for (const int row : {200}) {
    for (int x = 100; x < 350; ++x) {
      const int y = row + static_cast<int>(std::lround((x - 100) * slope));
      FillGrey(*sea, x, y, x + 1, y + 3, 110);
    }
  }
  const std::optional<double> found = FindLevelDegrees(*sea);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(*found, 0.0, 0.05);
}

// Bands of a road seen from its side below the middle row, receding to a point on that row
// 7.5 half widths to the left: their edges run 0.7 to 2.1 degrees from level.
void DrawRecedingRoad(Bitmap& b) {
  const double far = -7.5 * b.width / 2;  // the vanishing point from the middle column
  for (int x = 0; x < b.width; ++x) {
    const double toward = (x - b.width / 2.0) / far;
    // Where each edge crosses this column, rows from the bottom: 40, 68, 96 and 124 rows below
    // the middle row at the middle column, converging on the middle row at the point.
    const auto edge = [&](int k) { return static_cast<int>(std::lround(b.height / 2.0 - (40 + 28 * k) * (1 - toward))); };
    for (int k = 0; k < 3; ++k) FillGrey(b, x, edge(k + 1), x + 1, edge(k), k % 2 ? 110 : 60);
    FillGrey(b, x, 0, x + 1, edge(3), 110);
  }
}

// To the eye such edges are nearly parallel, yet which of them is level none tells: alone they
// give no answer, and beside plumb edges that do they contradict nothing.
TEST(LevelEstimate, EdgesRecedingToOneSideDoNotLevel) {
  BitmapPtr road = Sky(900, 600);
  DrawRecedingRoad(*road);
  EXPECT_FALSE(FindLevelDegrees(*road).has_value());

  BitmapPtr street = Sky(900, 600);
  DrawRecedingRoad(*street);
  for (int k = 0; k < 4; ++k) FillGrey(*street, 520 + 90 * k, 330, 528 + 90 * k, 590, 40);  // posts above the road
  const std::optional<LevelEstimate> found = EstimateLevel(*street);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->family, LevelFamily::Vertical);
  EXPECT_NEAR(found->degrees, 0.0, 0.1);
}

// Three short dark edges leaning their own ways, as a person's arms and legs do, meet somewhere:
// the direction to that point is no roll.
TEST(LevelEstimate, AFewShortEdgesMeetingTellNoRoll) {
  BitmapPtr room = Sky(900, 600);
  const double leans[] = {4.0, -2.5, 1.5};
  for (int k = 0; k < 3; ++k) {
    for (int y = 200; y < 400; ++y) {
      const int x = 300 + 150 * k + static_cast<int>(std::lround((y - 200) * std::tan(Radians(leans[k]))));
      FillGrey(*room, x, y, x + 10, y + 1, 40);
    }
  }
  EXPECT_FALSE(FindLevelDegrees(*room).has_value());
}

// A tilted photo levelled with Grow: its content is level, and the edges of its canvas
// (transparent, or filled with a background colour as a JPEG save does) run at the turn's angle.
// They are the longest straight lines in it, and must not vote.
TEST(LevelEstimate, ACanvasEdgeDoesNotVote) {
  BitmapPtr level = CreateBitmap(900, 650, 24);
  FillGrey(*level, 0, 0, 900, 650, 160);
  for (int y = 200; y < 560; y += 220)
    for (int x = 180; x < 800; x += 230) FillGrey(*level, x, y, x + 90, y + 60, 60);
  BitmapPtr tilted = RotateBitmap(level.get(), Radians(6), SizeRule::CropToFit);
  ASSERT_NE(tilted, nullptr);
  const double left = AppliedDegrees(*level, 6) + AppliedDegrees(*tilted, -6);
  BitmapPtr grown = RotateBitmap(tilted.get(), Radians(-6), SizeRule::Grow);
  ASSERT_NE(grown, nullptr);
  BitmapPtr filled = CreateBitmap(grown->width, grown->height, 24);
  for (int y = 0; y < grown->height; ++y) {
    const std::uint8_t* from = grown->RowFromBottom(y);
    std::uint8_t* to = filled->RowFromBottom(y);
    for (int x = 0; x < grown->width; ++x)
      for (int c = 0; c < 3; ++c)
        to[3 * x + c] = static_cast<std::uint8_t>((from[4 * x + c] * from[4 * x + 3] + 255 * (255 - from[4 * x + 3])) / 255);
  }
  for (const Bitmap* picture : {grown.get(), filled.get()}) {
    const std::optional<LevelEstimate> found = EstimateLevel(*picture);
    ASSERT_TRUE(found.has_value()) << (picture == grown.get() ? "transparent" : "filled");
    EXPECT_NEAR(found->degrees, -left, 0.15) << (picture == grown.get() ? "transparent" : "filled");
    for (const LevelLine& line : found->lines) {
      double tilt = std::atan2(line.y0 - line.y1, line.x1 - line.x0) * 180 / kPi;
      tilt -= 90 * std::round(tilt / 90);
      EXPECT_LT(std::fabs(tilt + found->degrees), 1.0) << (picture == grown.get() ? "transparent" : "filled") << ": a line at " << tilt;
    }
  }
}

// OpenCV has one thread count for the process; a worker that changed it around its own search
// while another was inside a parallel loop crashed the batch. Set once, it stays.
TEST(LevelEstimate, NoSearchChangesTheThreadCount) {
  // OpenCV's own choice, the cores it may run on, bounds the count (two on a small machine).
  const int set = std::min(3, AnalysisThreadCount());
  SetAnalysisThreadCount(3);
  SetAnalysisThreadCount(5);
  ASSERT_EQ(AnalysisThreadCount(), set);
  BitmapPtr level = Facade(2100, 1400);
  BitmapPtr turned = RotateBitmap(level.get(), Radians(4), SizeRule::CropToFit);
  std::vector<std::thread> workers;
  std::vector<int> seen(6, 0);
  for (std::size_t k = 0; k < seen.size(); ++k)
    workers.emplace_back([&, k] {
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(FindLevelDegrees(*turned).has_value());
        seen[k] = std::max(seen[k], AnalysisThreadCount());
      }
    });
  for (std::thread& t : workers) t.join();
  for (int count : seen) EXPECT_EQ(count, set);
  EXPECT_EQ(AnalysisThreadCount(), set);
}

}  // namespace
