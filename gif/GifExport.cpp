// SaveGif: a bitmap reduced to a palette and written as one GIF image.

#include <memory>

#include "gif/Gif.h"
#include "gif/GifWriter.h"
#include "gif/PaletteReduction.h"
#include "imaging/BitmapOps.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::int32_t kMaxGifSide = 65535;  // sizes are 16-bit fields

std::uint32_t RgbFromColorRef(ColorRef c) {
  return (static_cast<std::uint32_t>(ColorRed(c)) << 16) | (static_cast<std::uint32_t>(ColorGreen(c)) << 8) |
         ColorBlue(c);
}

// The working bitmap: the picture composited onto the transparent colour. `source` receives
// the bottom-up 32-bit picture whose alpha decides the transparent pixels (null: no alpha).
BitmapPtr MakeWorkingBitmap(const Bitmap& bitmap, ColorRef transparent, BitmapPtr* ownCopy,
                            const Bitmap** source) {
  *source = nullptr;
  if (bitmap.bitsPerPixel != 32) {
    // Any other depth is opaque: its colours go in unchanged, with alpha 255.
    BitmapPtr working = CreateBitmap(bitmap.width, bitmap.height, 32, PixelBuffer::Init::Uninitialized);
    if (!working || !ConvertTo32BottomUp(bitmap, working->pixels.data())) return nullptr;
    return working;
  }
  BitmapPtr working = CreateSolidBitmap(bitmap.width, bitmap.height, transparent);
  if (!working) return nullptr;
  const Bitmap* picture = &bitmap;
  // The alpha test reads the picture as one run of words in the working bitmap's order: a
  // bottom-up copy with rows of exactly 4 x width bytes, unless the picture is laid out so.
  if (bitmap.topDown || bitmap.stride != static_cast<std::size_t>(bitmap.width) * 4) {
    *ownCopy = CreateBitmap(bitmap.width, bitmap.height, 32, PixelBuffer::Init::Uninitialized);
    if (!*ownCopy || !ConvertTo32BottomUp(bitmap, (*ownCopy)->pixels.data())) return nullptr;
    picture = ownCopy->get();
  }
  if (AlphaBlendOnto(*working, *picture) == 0) return nullptr;
  *source = picture;
  return working;
}

bool WriteGif(const std::string& path, const ReducedPalette& palette, const std::uint8_t* indices,
              std::int32_t width, std::int32_t height) {
  std::unique_ptr<GifStream, GifStreamCloser> stream(GifOpenWriter());
  if (!stream) return false;
  AtomicFile file(path);
  if (!file.Open()) return false;
  stream->file = file.stream();
  stream->width = width;
  stream->height = height;
  stream->colorCount = palette.colorCount;
  for (int i = 0; i < 256; ++i) stream->palette[i] = static_cast<std::int32_t>(palette.colors[i]);
  stream->transparentIndex = palette.transparentIndex;

  bool ok = GifWriteHeader(stream.get()) == 0;
  // The bitmap is bottom-up: the top row, which GIF wants first, is the last in memory.
  for (std::int32_t y = height - 1; ok && y >= 0; --y)
    ok = GifEncode(stream.get(), indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width) == 0;
  ok = ok && GifFinish(stream.get()) == 0;
  stream->file = nullptr;
  return ok && file.Commit();
}

}  // namespace

bool SaveGif(const std::string& path, const Bitmap& bitmap, ColorRef transparentColor) {
  if (!HasAllRows(bitmap)) return 0;
  // A wider or taller picture would not fit the file's 16-bit sizes.
  if (bitmap.width > kMaxGifSide || bitmap.height > kMaxGifSide) return 0;
  const ColorRef transparent = transparentColor == kNoColor ? kWhite : transparentColor;

  BitmapPtr ownCopy;
  const Bitmap* source = nullptr;
  BitmapPtr working = MakeWorkingBitmap(bitmap, transparent, &ownCopy, &source);
  if (!working) return 0;

  const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  PixelBuffer indices;
  if (!indices.Allocate(count, PixelBuffer::Init::Uninitialized)) return 0;

  ReducedPalette palette;
  ReducePalette(reinterpret_cast<const std::uint32_t*>(working->pixels.data()),
                source != nullptr ? reinterpret_cast<const std::uint32_t*>(source->pixels.data()) : nullptr, count,
                RgbFromColorRef(transparent), &palette, indices.data());
  working.reset();
  ownCopy.reset();
  return WriteGif(path, palette, indices.data(), bitmap.width, bitmap.height) ? 1 : 0;
}
