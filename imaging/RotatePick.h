#pragma once
// Chosen output pixels of a rendering, made alone. The engine computes every output pixel from
// its position only, so any of them can be made without the others, with exactly the bytes the
// whole rendering has there. The canvas renders just what it shows this way, and the window's
// whole rendering is made a band of rows at a time, so that it can be given up between bands.

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/Interpolation.h"
#include "imaging/RotateGeometry.h"
#include "platform/Bitmap.h"

// The source as picking reads it: 32- and 24-bit pictures where they are, every other depth
// converted to 32 bits once, when prepared. Reading it from several threads at once is safe.
// It points into the bitmap it was prepared from, which must outlive it.
class PickSource {
 public:
  // False when the engine cannot read `source` or the converted copy cannot be had.
  bool Prepare(const Bitmap& source);
  const Bitmap* Original() const { return original_; }
  int PixelBytes() const { return bytesPerPixel_; }  // 4 or 3
  // Pixel (0, 0), bottom-left; bytes from one row to the next up (negative when top-down).
  const std::uint8_t* BottomRow() const { return bottomRow_; }
  std::ptrdiff_t RowStep() const { return rowStep_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

 private:
  const Bitmap* original_ = nullptr;
  const std::uint8_t* bottomRow_ = nullptr;  // 3- or 4-byte pixels
  std::ptrdiff_t rowStep_ = 0;
  std::int32_t width_ = 0, height_ = 0;
  int bytesPerPixel_ = 4;
  PixelBuffer converted_;
};

// The output pixels of `geometry` at every crossing of `columns` (counted from the left) and
// `rows` (counted from the bottom, as the engine counts), each inside the output. The pixels of
// rows[k] go to out + k * outStride, one 4-byte pixel per column in the order given. One
// thread; callers share the rows among theirs.
void RotatePicked(const PickSource& source, const RotationGeometry& geometry, std::span<const std::int32_t> columns,
                  std::span<const std::int32_t> rows, std::uint8_t* out, std::ptrdiff_t outStride);

// Output rows [first, first + count) (counted from the bottom) of the whole rendering: row
// first + k goes to out + k * rowStep, 4 bytes a pixel, every byte of it written. Spread over
// the calling thread's ThreadBudget().
void RotateRowsInto(const PickSource& source, const RotationGeometry& geometry, std::int32_t first, std::int32_t count,
                    std::uint8_t* out, std::ptrdiff_t rowStep, Interpolation interpolation = Interpolation::Bilinear);
