#pragma once
#include <string>

#include "session/AppState.h"

// The one re-render entry point, after every change of the view: sets the state's rendering up
// for the current angle and size rule (its pixels follow as they are asked for, see
// session/Rendering.h), sets the status text and has the canvas lay itself out again. When no
// rendering can be made nothing changes; when the turned picture would be too large for this
// machine's memory the previous rendering stays, the status bar says so and the rendering
// says TooLarge() (the reason is recorded for spindra-cli).
void UpdateRotatedImage(AppState& state);

// The status text for an angle in radians and a zoom rate, in the active language: the angle
// in degrees with two decimals and '.' as the decimal point, shown whole however large.
std::string StatusText(double angle, int zoomPercent);
