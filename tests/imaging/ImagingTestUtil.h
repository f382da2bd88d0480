#pragma once
// Small helpers for the imaging tests: pictures made in code, pixels read by position.

#include <cstdint>
#include <cstring>
#include <random>

#include "platform/Bitmap.h"
#include "platform/BmpLayout.h"

inline void SetPixel(Bitmap& b, std::int32_t x, std::int32_t y, std::uint32_t word) {
  std::memcpy(b.RowFromBottom(y) + 4 * static_cast<std::size_t>(x), &word, 4);
}

// A picture of random bytes as a BMP of depth `bpp` opens: 24 and 32 bits as they are, lower
// depths (random colour table and, for 16 bits, sometimes 5-6-5 masks) as B, G, R.
inline BitmapPtr MakeRandomBitmap(std::int32_t w, std::int32_t h, int bpp, bool topDown, std::mt19937& rng) {
  BmpImagePtr b = CreateBmpImage(w, h, bpp, PixelBuffer::Init::Zeroed, topDown);
  if (!b) return nullptr;
  for (std::size_t i = 0; i < b->pixels.size(); ++i) b->pixels.data()[i] = static_cast<std::uint8_t>(rng());
  for (std::uint32_t& entry : b->colorTable) entry = rng() & 0x00FFFFFFu;
  if (bpp == 16 && (rng() & 1)) {
    b->redMask = 0xF800;
    b->greenMask = 0x07E0;
    b->blueMask = 0x001F;
  }
  return PictureFromBmp(std::move(b));
}

// Same size, sample format and bytes (rows of pixels only; padding is ignored).
inline bool SameBitmap(const Bitmap& a, const Bitmap& b) {
  if (a.width != b.width || a.height != b.height || a.format != b.format || a.topDown != b.topDown)
    return false;
  const std::size_t rowBytes = static_cast<std::size_t>(a.width) * a.format.BytesPerPixel();
  for (std::int32_t y = 0; y < a.height; ++y)
    if (std::memcmp(a.MemoryRow(y), b.MemoryRow(y), rowBytes) != 0) return false;
  return true;
}
