#pragma once
#include <cstdint>
#include <string>

#include "session/AppState.h"

// The one re-render entry point, after every change of the view: sets the state's rendering up
// for the current angle and size rule (its pixels follow as they are asked for, see
// session/Rendering.h), sets the status text and has the canvas lay itself out again. When no
// rendering can be made nothing changes; when the turned picture would be too large for this
// machine's memory the previous rendering stays, the status bar says so and the rendering
// says TooLarge() (the reason is recorded for spindra-cli).
void UpdateRotatedImage(AppState& state);

// The status text for an angle in radians, a zoom rate and the output's size, in the active
// language: the angle in degrees with two decimals and '.' as the decimal point, shown whole
// however large.
std::string StatusText(double angle, int zoomPercent, std::int32_t width, std::int32_t height);
// The same for `angle` with the state's picture and size rule (a drag's angle before it is
// applied): the size is the one that angle would give.
std::string StatusText(const AppState& state, double angle, int zoomPercent);
