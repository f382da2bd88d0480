/*
 * Turns degrees into radians and doubles or halves zoom rates within the limits.
 */
#include "app/ViewCommands.h"

#include <numbers>

double RotationStep(double degrees) { return degrees * std::numbers::pi / 180; }

// Compared before doubling, so a huge rate can't overflow: 500 gives 800.
int ZoomedIn(int zoomPercent) { return zoomPercent > kMaxZoomPercent / 2 ? kMaxZoomPercent : zoomPercent * 2; }

int ZoomedOut(int zoomPercent) { return zoomPercent / 2 < kMinZoomPercent ? kMinZoomPercent : zoomPercent / 2; }
