#pragma once
// The rendering laid over its backdrop (the background colour, or the checkerboard where the
// background is transparent), as an opaque top-down image ready to be drawn.

#include <QImage>

#include "platform/Bitmap.h"

// Null when the backdrop or the image cannot be made.
QImage ComposePicture(const Bitmap& rendering, ColorRef backgroundColor);
