#include "view/ComposedPicture.h"

#include <cstdint>
#include <cstring>

#include "imaging/BitmapOps.h"

namespace {

void CopyRow32(const std::uint8_t* source, std::int32_t width, QRgb* out) {
  // B, G, R, A bytes are a little-endian 0xAARRGGBB word; the composite is opaque.
  for (std::int32_t x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, source + 4 * static_cast<std::size_t>(x), 4);
    out[x] = pixel | 0xFF000000u;
  }
}

void CopyRow24(const std::uint8_t* source, std::int32_t width, QRgb* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    const std::uint8_t* p = source + 3 * static_cast<std::size_t>(x);
    out[x] = qRgb(p[2], p[1], p[0]);
  }
}

}  // namespace

QImage ComposePicture(const Bitmap& rendering, ColorRef backgroundColor) {
  BitmapPtr backdrop = CreateBackgroundBitmap(rendering.width, rendering.height, backgroundColor);
  if (!backdrop) return {};
  AlphaBlendOnto(*backdrop, rendering);
  if (backdrop->bitsPerPixel != 32 && backdrop->bitsPerPixel != 24) return {};
  QImage image(backdrop->width, backdrop->height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  const std::int32_t height = backdrop->height;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = backdrop->RowFromBottom(height - 1 - y);
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (backdrop->bitsPerPixel == 32)
      CopyRow32(row, backdrop->width, out);
    else
      CopyRow24(row, backdrop->width, out);
  }
  return image;
}
