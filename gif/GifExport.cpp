// SaveGif: a bitmap reduced to a palette and written as one GIF image.

#include <algorithm>
#include <iterator>
#include <span>

#include "gif/Gif.h"
#include "gif/detail/GifWriter.h"
#include "gif/detail/PaletteReduction.h"
#include "imaging/BitmapOps.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::int32_t kMaxGifSide = 65535;  // sizes are 16-bit fields

std::uint32_t RgbFromColorRef(ColorRef c) {
  return (static_cast<std::uint32_t>(ColorRed(c)) << 16) | (static_cast<std::uint32_t>(ColorGreen(c)) << 8) |
         ColorBlue(c);
}

// The first `count` pixels of a 32-bit bitmap as words.
std::span<const std::uint32_t> Words(const Bitmap& bitmap, std::size_t count) {
  return {reinterpret_cast<const std::uint32_t*>(bitmap.pixels.data()), count};
}

// The working bitmap: the picture composited onto the transparent colour. `source` receives
// the bottom-up 32-bit picture whose alpha decides the transparent pixels (null: no alpha).
BitmapPtr MakeWorkingBitmap(const Bitmap& bitmap, ColorRef transparent, BitmapPtr* ownCopy,
                            const Bitmap** source) {
  *source = nullptr;
  if (!bitmap.format.HasAlpha()) {
    // A format without alpha is opaque: its colours go in unchanged, with alpha 255.
    BitmapPtr working = CreateBitmap(bitmap.width, bitmap.height, 32, PixelBuffer::Init::Uninitialized);
    if (!working || !ConvertTo32BottomUp(bitmap, working->pixels.bytes())) return nullptr;
    return working;
  }
  BitmapPtr working = CreateSolidBitmap(bitmap.width, bitmap.height, transparent);
  if (!working) return nullptr;
  const Bitmap* picture = &bitmap;
  // The alpha test reads the picture as one run of words in the working bitmap's order: a
  // bottom-up 32-bit copy with rows of exactly 4 x width bytes (a 16-bit picture narrowed),
  // unless the picture is laid out so.
  if (bitmap.format != kBgra8 || bitmap.topDown || bitmap.stride != static_cast<std::size_t>(bitmap.width) * 4) {
    *ownCopy = CreateBitmap(bitmap.width, bitmap.height, 32, PixelBuffer::Init::Uninitialized);
    if (!*ownCopy || !ConvertTo32BottomUp(bitmap, (*ownCopy)->pixels.bytes())) return nullptr;
    picture = ownCopy->get();
  }
  if (AlphaBlendOnto(*working, *picture) == 0) return nullptr;
  *source = picture;
  return working;
}

bool WriteGif(const std::string& path, const ReducedPalette& palette, std::span<const std::uint8_t> indices,
              std::int32_t width, std::int32_t height) {
  AtomicFile file(path);
  if (!file.Open()) return false;
  GifWriter writer;
  writer.file = file.stream();
  writer.width = width;
  writer.height = height;
  writer.colorCount = palette.colorCount;
  std::copy(std::begin(palette.colors), std::end(palette.colors), writer.palette.begin());
  writer.transparentIndex = palette.transparentIndex;

  bool ok = GifWriteHeader(writer);
  // The bitmap is bottom-up: the top row, which GIF wants first, is the last in memory.
  const std::size_t rowLength = static_cast<std::size_t>(width);
  for (std::int32_t y = height - 1; ok && y >= 0; --y)
    ok = GifEncode(writer, indices.subspan(static_cast<std::size_t>(y) * rowLength, rowLength));
  ok = ok && GifFinish(writer);
  writer.file = nullptr;
  return ok && file.Commit();
}

}  // namespace

bool SaveGif(const std::string& path, const Bitmap& bitmap, ColorRef transparentColor) {
  if (!HasAllRows(bitmap)) return false;
  // A wider or taller picture would not fit the file's 16-bit sizes.
  if (bitmap.width > kMaxGifSide || bitmap.height > kMaxGifSide) return false;
  const ColorRef transparent = transparentColor == kNoColor ? kWhite : transparentColor;

  BitmapPtr ownCopy;
  const Bitmap* source = nullptr;
  BitmapPtr working = MakeWorkingBitmap(bitmap, transparent, &ownCopy, &source);
  if (!working) return false;

  const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  PixelBuffer indices;
  if (!indices.Allocate(count, PixelBuffer::Init::Uninitialized)) return false;

  const std::span<std::uint8_t> indexBlock(indices.data(), count);
  ReducedPalette palette;
  ReducePalette(Words(*working, count), source != nullptr ? Words(*source, count) : std::span<const std::uint32_t>{},
                RgbFromColorRef(transparent), palette, indexBlock);
  working.reset();
  ownCopy.reset();
  return WriteGif(path, palette, indexBlock, bitmap.width, bitmap.height);
}
