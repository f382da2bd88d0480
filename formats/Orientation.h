#pragma once
// EXIF / TIFF orientations: how the stored rows are to be turned or mirrored to show the
// picture upright, and the lossless JPEG transforms that compose with them.

#include "platform/Bitmap.h"

// 1 top-left (as stored), 2 mirrored left-right, 3 turned 180, 4 mirrored top-bottom,
// 5 transposed, 6 turned 90 clockwise, 7 transversed, 8 turned 90 counter-clockwise.
// Anything else counts as 1.
int NormalOrientation(int orientation);

// The upright picture of stored rows in `stored` (any depth the bitmap knows); the same bitmap
// when the orientation is 1; null when the new one cannot be allocated.
BitmapPtr ApplyOrientation(BitmapPtr stored, int orientation);

// The orientation that does `first` then `second` (both 1..8, as upright-making operations).
int ComposeOrientations(int first, int second);
// The orientation that turns an upright picture counter-clockwise by `quarterTurns` x 90 degrees.
int OrientationOfQuarterTurns(int quarterTurns);
