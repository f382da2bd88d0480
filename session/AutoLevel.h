#pragma once
// The Auto Level command and the angle it prints and turns by; the estimate itself is
// analysis/LevelEstimate.

#include <string>

#include "session/AppState.h"

// D as spindra-cli prints it: two decimals, '.' whatever the locale, never "-0.00".
std::string LevelDegreesText(double degrees);

// The angle in radians that levels by D as printed: the text converted as the angle dialog
// converts a typed angle, so that the window, `level` and `rotate --auto-level` agree with
// `rotate --degrees D` to the byte.
double LevelRadians(double degrees);

// The Auto Level command: applies the levelling angle of the source as the edit's angle,
// whatever the angle was, and returns true (the edit's listener re-renders); when there is
// nothing to level by, or no picture, the status bar says so (with a picture) and the angle
// stays. Shows the wait cursor.
bool ApplyAutoLevel(AppState& state);
