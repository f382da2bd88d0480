#pragma once
// Where the lines Auto Level levelled by lie on the screen.

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/LevelEstimate.h"

// Screen ends (x0, y0, x1, y1) of `lines` (in the source picture's pixels, y down) once the
// picture of `sourceWidth` x `sourceHeight` is turned by `angle` radians (counter-clockwise as
// displayed) into a rendering of `renderWidth` x `renderHeight`, shown at `left`, `top` and
// `zoomedWidth` x `zoomedHeight` screen pixels. The turn keeps the centres together, as the
// engine's does.
std::vector<std::array<double, 4>> LevelLinesOnScreen(const std::vector<LevelLine>& lines, std::int32_t sourceWidth,
                                                      std::int32_t sourceHeight, double angle, std::int32_t renderWidth,
                                                      std::int32_t renderHeight, std::int64_t left, std::int64_t top,
                                                      std::int64_t zoomedWidth, std::int64_t zoomedHeight);
