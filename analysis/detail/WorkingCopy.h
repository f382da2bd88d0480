#pragma once
// The reduced grey copy the estimate works on, and which of its pixels show the picture.

#include <opencv2/core.hpp>

#include "platform/Bitmap.h"

struct WorkingCopy {
  cv::Mat grey;      // 8-bit, row 0 at the top as displayed
  cv::Mat shown;     // 8-bit, 255 where the pixel is the picture's own, 0 on its canvas
  double factor = 1; // picture pixels per working pixel, along each axis
};

// The picture reduced, by its pixels' areas, to at most `side` pixels along its longer side. Empty
// grey when it cannot be made. Throws nothing.
WorkingCopy MakeWorkingCopy(const Bitmap& picture, int side);

// Marks as not shown what no picture puts there: transparent pixels, and the flat triangles a
// turn leaves in the corners of a grown picture filled with a background colour.
void MarkCanvas(WorkingCopy& copy);
