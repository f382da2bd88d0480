#pragma once
// Finding the level of a picture by itself: the tilt of its dominant horizontal and vertical
// structure (a horizon, buildings, door frames, the lines of a scan).

#include <optional>
#include <string>

#include "platform/Bitmap.h"
#include "session/AppState.h"

// The levelling angle D in degrees, within +-20: turning `picture` by D (counter-clockwise as
// displayed) makes its dominant straight structure level and plumb. nullopt when the picture
// has no clear structure, or when the estimate cannot be made (no memory). `threads` (0: one
// per core) only changes the speed: the same picture gives the same D on any number.
std::optional<double> FindLevelDegrees(const Bitmap& picture, int threads = 0);

// D as spindra-cli prints it: two decimals, '.' whatever the locale, never "-0.00".
std::string LevelDegreesText(double degrees);

// The angle in radians that levels by D as printed: the text converted as the angle dialog
// converts a typed angle, so that the window, `level` and `rotate --auto-level` agree with
// `rotate --degrees D` to the byte.
double LevelRadians(double degrees);

// The Auto Level command: sets state.edit.Params().angle to the levelling angle of the source, whatever the
// angle was, and returns true (the caller renders); when there is nothing to level by, or no
// picture, the status bar says so (with a picture) and the angle stays. Shows the wait cursor.
bool ApplyAutoLevel(AppState& state);
