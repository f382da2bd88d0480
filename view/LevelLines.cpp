/*
 * Carries both ends of each line from source pixels through a turn about the centres into the
 * rendering, then scales and shifts them to the screen, giving one entry per line in the same
 * order.
 */
#include "view/LevelLines.h"

#include <cmath>

std::vector<std::array<double, 4>> LevelLinesOnScreen(const std::vector<LevelLine>& lines, std::int32_t sourceWidth,
                                                      std::int32_t sourceHeight, double angle, std::int32_t renderWidth,
                                                      std::int32_t renderHeight, std::int64_t left, std::int64_t top,
                                                      std::int64_t zoomedWidth, std::int64_t zoomedHeight) {
  std::vector<std::array<double, 4>> shown;
  // Also keeps the divisions by the rendering's size below from dividing by zero.
  if (renderWidth <= 0 || renderHeight <= 0) return shown;
  const double c = std::cos(angle), s = std::sin(angle);
  // Centres in pixel indices: 5 pixels run from 0 to 4, centre 2.
  const double scx = (sourceWidth - 1) / 2.0, scy = (sourceHeight - 1) / 2.0;
  const double rcx = (renderWidth - 1) / 2.0, rcy = (renderHeight - 1) / 2.0;
  const double sx = static_cast<double>(zoomedWidth) / renderWidth, sy = static_cast<double>(zoomedHeight) / renderHeight;
  const auto screen = [&](double x, double y, double* outX, double* outY) {
    // y down on both sides: a counter-clockwise turn as displayed.
    const double dx = x - scx, dy = y - scy;
    // At a quarter turn (c = 0, s = 1) an end 10 right of the centre lands 10 above it.
    const double rx = rcx + dx * c + dy * s, ry = rcy - dx * s + dy * c;
    *outX = static_cast<double>(left) + (rx + 0.5) * sx;
    *outY = static_cast<double>(top) + (ry + 0.5) * sy;
  };
  // Ends are not clipped, so they may lie outside the shown picture.
  for (const LevelLine& line : lines) {
    std::array<double, 4> ends{};
    screen(line.x0, line.y0, &ends[0], &ends[1]);
    screen(line.x1, line.y1, &ends[2], &ends[3]);
    shown.push_back(ends);
  }
  return shown;
}
