#pragma once
// The Auto Level command and the angle it prints and turns by; the estimate itself is
// analysis/LevelEstimate.

#include <optional>
#include <string>

#include "analysis/LevelEstimate.h"

#include "session/AppState.h"

// D as spindra-cli prints it: two decimals, '.' whatever the locale, never "-0.00".
std::string LevelDegreesText(double degrees);

// The angle in radians that levels by D as printed: the text converted as the angle dialog
// converts a typed angle, so that the window, `level` and `rotate --auto-level` agree with
// `rotate --degrees D` to the byte.
double LevelRadians(double degrees);

// The Auto Level command: applies the levelling angle of the source as the edit's angle,
// whatever the angle was (the edit's listener re-renders), and returns the estimate it levelled
// by, whose lines the window shows; when there is nothing to level by, or no picture, the
// status bar says so (with a picture), the angle stays and it returns nullopt. Shows the wait
// cursor.
std::optional<LevelEstimate> ApplyAutoLevel(AppState& state);
