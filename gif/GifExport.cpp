// SaveGif: a bitmap reduced to a palette and written as one GIF image.

#include <cstring>
#include <memory>

#include "gif/Gif.h"
#include "gif/GifWriter.h"
#include "gif/PaletteReduction.h"
#include "imaging/BitmapOps.h"
#include "platform/AtomicFile.h"

namespace {

constexpr ColorRef kWhite = 0x00FFFFFF;
constexpr std::int32_t kMaxGifSide = 65535;  // sizes are 16-bit fields

std::uint32_t RgbFromColorRef(ColorRef c) {
  return (static_cast<std::uint32_t>(ColorRed(c)) << 16) | (static_cast<std::uint32_t>(ColorGreen(c)) << 8) |
         ColorBlue(c);
}

// True when the bitmap's memory holds every row its size promises.
bool HasAllRows(const Bitmap& b) {
  if (b.pixels.data() == nullptr || b.width <= 0 || b.height <= 0) return false;
  const std::size_t stride = RowStride(b.width, b.bitsPerPixel);
  if (stride == 0 || b.stride < stride) return false;
  return static_cast<std::uint64_t>(b.stride) * static_cast<std::uint64_t>(b.height) <= b.pixels.size();
}

// A bottom-up copy of a 32-bit bitmap with rows of exactly 4 x width bytes, so that memory
// order means the same in the picture and in the working bitmap.
BitmapPtr BottomUpCopy(const Bitmap& bitmap) {
  BitmapPtr copy = CreateBitmap(bitmap.width, bitmap.height, 32, PixelBuffer::Init::Uninitialized);
  if (!copy) return nullptr;
  for (std::int32_t y = 0; y < bitmap.height; ++y)
    std::memcpy(copy->MemoryRow(y), bitmap.RowFromBottom(y), static_cast<std::size_t>(bitmap.width) * 4);
  return copy;
}

// The working bitmap: the picture composited onto the transparent colour. `source` receives
// the bottom-up 32-bit picture whose alpha decides the transparent pixels (null: no alpha).
BitmapPtr MakeWorkingBitmap(const Bitmap& bitmap, ColorRef transparent, BitmapPtr* ownCopy,
                            const Bitmap** source) {
  BitmapPtr working = CreateSolidBitmap(bitmap.width, bitmap.height, transparent);
  if (!working) return nullptr;
  *source = nullptr;
  if (bitmap.bitsPerPixel == 32) {
    const Bitmap* picture = &bitmap;
    // The alpha test reads the picture as one run of words in the working bitmap's order.
    if (bitmap.topDown || bitmap.stride != static_cast<std::size_t>(bitmap.width) * 4) {
      *ownCopy = BottomUpCopy(bitmap);
      if (!*ownCopy) return nullptr;
      picture = ownCopy->get();
    }
    if (AlphaBlendOnto(*working, *picture) == 0) return nullptr;
    *source = picture;
    return working;
  }
  // Any other depth is opaque: its colours go in unchanged.
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    std::uint8_t* out = working->MemoryRow(y);
    ConvertRowTo32(bitmap, bitmap.topDown ? bitmap.height - 1 - y : y, out);
    for (std::int32_t x = 0; x < bitmap.width; ++x) out[4 * x + 3] = 255;
  }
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

int SaveGif(const std::string& path, const Bitmap& bitmap, ColorRef transparentColor) {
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
