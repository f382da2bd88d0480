#pragma once
// Finding the level of a picture by itself: the tilt of its dominant horizontal and vertical
// structure (a horizon, buildings, door frames, the lines of a scan).

#include <optional>

#include "platform/Bitmap.h"

// The levelling angle D in degrees, within +-20: turning `picture` by D (counter-clockwise as
// displayed) makes its dominant straight structure level and plumb. nullopt when the picture
// has no clear structure, or when the estimate cannot be made (no memory). The same picture
// gives the same D on any number of threads.
std::optional<double> FindLevelDegrees(const Bitmap& picture);
