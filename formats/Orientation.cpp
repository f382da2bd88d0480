#include "formats/Orientation.h"

#include <cstring>

namespace {

// Each orientation as the matrix taking stored (x, y) to upright (x', y'), y running down:
// x' = a x + b y, y' = c x + d y (plus the offset that keeps the picture in place).
struct Matrix {
  int a, b, c, d;
};

constexpr Matrix kMatrices[9] = {
    {1, 0, 0, 1},   // unused
    {1, 0, 0, 1},   // 1
    {-1, 0, 0, 1},  // 2
    {-1, 0, 0, -1}, // 3
    {1, 0, 0, -1},  // 4
    {0, 1, 1, 0},   // 5
    {0, -1, 1, 0},  // 6
    {0, -1, -1, 0}, // 7
    {0, 1, -1, 0},  // 8
};

int OrientationOf(const Matrix& m) {
  for (int o = 1; o <= 8; ++o) {
    const Matrix& k = kMatrices[o];
    if (k.a == m.a && k.b == m.b && k.c == m.c && k.d == m.d) return o;
  }
  return 1;
}

}  // namespace

int NormalOrientation(int orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }

int ComposeOrientations(int first, int second) {
  const Matrix& f = kMatrices[NormalOrientation(first)];
  const Matrix& s = kMatrices[NormalOrientation(second)];
  return OrientationOf({s.a * f.a + s.b * f.c, s.a * f.b + s.b * f.d, s.c * f.a + s.d * f.c, s.c * f.b + s.d * f.d});
}

int OrientationOfQuarterTurns(int quarterTurns) {
  static constexpr int kTurns[4] = {1, 8, 3, 6};
  return kTurns[((quarterTurns % 4) + 4) % 4];
}

BitmapPtr ApplyOrientation(BitmapPtr stored, int orientation) {
  orientation = NormalOrientation(orientation);
  if (!stored || orientation == 1) return stored;
  const Matrix& m = kMatrices[orientation];
  const bool swap = m.a == 0;
  const std::int32_t width = stored->width, height = stored->height;
  const std::int32_t outWidth = swap ? height : width, outHeight = swap ? width : height;
  BitmapPtr upright = CreateBitmap(outWidth, outHeight, stored->format, PixelBuffer::Init::Uninitialized);
  if (!upright) return nullptr;
  const std::size_t bytes = stored->format.BytesPerPixel();
  // Rows and columns counted from the top left, as the orientation describes them.
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = stored->RowFromBottom(height - 1 - y);
    for (std::int32_t x = 0; x < width; ++x) {
      // A negative entry mirrors that axis: counted back from the last column or row.
      std::int32_t ux = m.a * x + m.b * y, uy = m.c * x + m.d * y;
      if (m.a < 0 || m.b < 0) ux += outWidth - 1;
      if (m.c < 0 || m.d < 0) uy += outHeight - 1;
      std::uint8_t* to = upright->RowFromBottom(outHeight - 1 - uy) + static_cast<std::size_t>(ux) * bytes;
      std::memcpy(to, from + static_cast<std::size_t>(x) * bytes, bytes);
    }
  }
  return upright;
}
