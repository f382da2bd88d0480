#pragma once
// The rendering laid over its backdrop (the background colour, or the checkerboard where the
// background is transparent), as an opaque top-down image ready to be drawn.

#include <QImage>

#include "platform/Bitmap.h"

// The canvas's composed picture. Its memory is kept from one composition to the next while it
// is large enough, so that turning a big picture step by step does not fault in fresh pages
// for every step.
class ComposedPicture {
 public:
  // False (and no image) when the backdrop or the memory cannot be made.
  bool Compose(const Bitmap& rendering, ColorRef backgroundColor);
  const QImage& Image() const { return image_; }

 private:
  PixelBuffer memory_;
  QImage image_;  // over memory_
};
