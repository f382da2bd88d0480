#pragma once
// Lines of text: a page's tilt measured by how sharply its ink falls into rows.

#include <optional>

#include "analysis/detail/WorkingCopy.h"

// Whether the copy looks like a page: a light ground with a little dark ink.
bool LooksLikePage(const cv::Mat& grey);

struct TextLevel {
  double tilt;      // degrees, counter-clockwise as displayed
  double sharpness; // how much sharper the rows are at `tilt` than 1 degree off, >= 1
  int rows;         // text rows the profile shows
};

// The tilt within `around` +- `radius` degrees at which the ink's row profile is sharpest.
std::optional<TextLevel> ProfileTilt(const cv::Mat& grey, double around, double radius);
