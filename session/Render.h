#pragma once
#include <string>

#include "imaging/RotateGeometry.h"
#include "session/AppState.h"

// Renders the source afresh for the current angle and size rule, stores the rendering, sets
// the status text and has the canvas lay itself out again. When no rendering can be made
// nothing changes; when the turned picture would be too large for this machine's memory
// nothing is rendered, the previous rendering stays and the status bar says so (the reason is
// recorded for spindra-cli).
void UpdateRotatedImage(AppState& state);

// The whole rendering the state asks for, by the engine; null when it cannot be made.
BitmapPtr RenderWhole(const AppState& state);

// The set-up of the rendering the state asks for (source, angle, size rule), found without
// rendering. False when none can be made: no readable source, an angle that is not finite, or
// an output larger than any bitmap.
bool CurrentGeometry(const AppState& state, RotationGeometry* geometry);

// The status text for an angle in radians and a zoom rate, in the active language: the angle
// in degrees with two decimals and '.' as the decimal point, shown whole however large.
std::string StatusText(double angle, int zoomPercent);
