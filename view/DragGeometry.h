#pragma once
// The arithmetic of turning the picture by dragging: the outline of the source rectangle and
// the angle the pointer sweeps around the picture's centre.

#include <array>
#include <cstdint>

#include "session/AppState.h"

using Outline = std::array<Point, 4>;

// Each point (x, y) becomes (x cos t + y sin t, y cos t - x sin t), truncated toward zero:
// counter-clockwise by t on a screen whose y grows downwards.
void RotatePoints(Point* points, int count, double t);
void OffsetPoints(Point* points, int count, std::int32_t dx, std::int32_t dy);

// The source rectangle at display size around the origin: top-left, top-right, bottom-right,
// bottom-left.
Outline SourceOutline(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t zoomPercent);

// The angle swept from `start` to `current` around `centre`, in [0, 2 pi); 0 when either point
// lies on the centre and so has no direction.
double SweptAngle(Point start, Point current, Point centre);

// The angle after a drag: the sum brought into one turn, fmod(angle + swept + 2 pi, 2 pi).
double CommittedAngle(double angle, double swept);
