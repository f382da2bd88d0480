#pragma once
// What the canvas shows of the picture: the part on screen, one screen pixel per picked
// rendering pixel, laid over its backdrop (the background colour, or the checkerboard in the
// whole rendering's coordinates), as an opaque image. It is composed into a spare image and
// swapped in only when complete, so the image on show is never written to.

#include <QImage>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/Bitmap.h"
#include "session/Rendering.h"
#include "view/CanvasPick.h"
#include "view/DisplayColour.h"

class ScreenPicture {
 public:
  // Composes the pixels of `rendering` (not empty) at every crossing of `columns` and `rows`,
  // each row converted by `colour` for the screen when it is given. False (nothing shown) when
  // there are none or the memory cannot be had.
  bool Compose(const Rendering& rendering, const AxisPick& columns, const AxisPick& rows, ColorRef backgroundColor,
               const DisplayColour* colour = nullptr);
  // The same from any picture `height` rows high whose pixels `pick` gives as Rendering::Pick
  // does (rows counted from the bottom), from several threads at once.
  using PickFunction = std::function<void(std::span<const std::int32_t> columns, std::span<const std::int32_t> rows,
                                          std::uint8_t* out, std::ptrdiff_t outStride)>;
  bool Compose(std::int32_t height, const PickFunction& pick, const AxisPick& columns, const AxisPick& rows,
               ColorRef backgroundColor, const DisplayColour* colour = nullptr);
  void Clear() { shown_ = QImage(); }
  const QImage& Image() const { return shown_; }
  // The screen position of the image's top-left pixel.
  std::int64_t Left() const { return left_; }
  std::int64_t Top() const { return top_; }

 private:
  QImage shown_;
  QImage spare_;
  PixelBuffer picked_;  // the rendering's pixels at the picks, before they meet the backdrop
  std::int64_t left_ = 0, top_ = 0;
};
