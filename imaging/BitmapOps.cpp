#include "imaging/BitmapOps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "imaging/BlendRow.h"
#include "platform/RowBands.h"
#include "platform/WorkerPool.h"

namespace {

void StoreWord(std::uint8_t* p, std::uint32_t word) { std::memcpy(p, &word, 4); }

// Gives every row of `b` the bytes of memory row `from(y)`, a row written already.
template <typename SourceRow>
void RepeatRows(Bitmap& b, SourceRow from) {
  for (std::int32_t y = 0; y < b.height; ++y) {
    const std::int32_t r = from(y);
    if (r != y) std::memcpy(b.MemoryRow(y), b.MemoryRow(r), b.stride);
  }
}

// True when every alpha word of a row of 16-bit B, G, R, A pixels is 65535.
bool IsOpaqueRow16(const std::uint8_t* row, std::int32_t width) {
  std::uint16_t all = 0xFFFF;
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    std::uint16_t alpha;
    std::memcpy(&alpha, row + 8 * x + 6, 2);
    all &= alpha;
  }
  return all == 0xFFFF;
}

}  // namespace

BitmapPtr CreateBackgroundBitmap(std::int32_t width, std::int32_t height, ColorRef backgroundColor) {
  if (backgroundColor != kNoColor) {
    BitmapPtr b = CreateBitmap(width, height, 24, PixelBuffer::Init::Uninitialized);
    if (!b) return nullptr;
    std::uint8_t* row = b->MemoryRow(0);
    for (std::int32_t x = 0; x < width; ++x) {
      row[3 * static_cast<std::size_t>(x)] = ColorBlue(backgroundColor);
      row[3 * static_cast<std::size_t>(x) + 1] = ColorGreen(backgroundColor);
      row[3 * static_cast<std::size_t>(x) + 2] = ColorRed(backgroundColor);
    }
    std::memset(row + 3 * static_cast<std::size_t>(width), 0, b->stride - 3 * static_cast<std::size_t>(width));
    RepeatRows(*b, [](std::int32_t) { return 0; });
    return b;
  }
  // Two kinds of row, as bit 3 of y is 0 or 1; each is written once and copied.
  BitmapPtr b = CreateBitmap(width, height, 32, PixelBuffer::Init::Uninitialized);
  if (!b) return nullptr;
  for (std::int32_t kind = 0; kind < 2 && kind * 8 < height; ++kind) {
    std::uint8_t* row = b->MemoryRow(kind * 8);
    for (std::int32_t x = 0; x < width; ++x)
      StoreWord(row + 4 * static_cast<std::size_t>(x), CheckerWord(x, kind * 8));
  }
  RepeatRows(*b, [](std::int32_t y) { return y & 8; });
  return b;
}

BitmapPtr CreateSolidBitmap(std::int32_t width, std::int32_t height, ColorRef color) {
  BitmapPtr b = CreateBitmap(width, height, 32, PixelBuffer::Init::Uninitialized);
  if (!b) return nullptr;
  // What a solid fill and then setting every alpha byte to 255 leave behind.
  const std::uint32_t word = OpaqueWord(color);
  std::uint8_t* row = b->MemoryRow(0);
  for (std::int32_t x = 0; x < width; ++x) StoreWord(row + 4 * static_cast<std::size_t>(x), word);
  RepeatRows(*b, [](std::int32_t) { return 0; });
  return b;
}

bool AlphaBlendOnto(Bitmap& destination, const Bitmap& source) {
  if (source.format != kBgra8 || (destination.format != kBgra8 && destination.format != kBgr8)) return 0;
  if (!HasAllRows(destination) || !HasAllRows(source)) return 0;
  // Reading past a smaller source would be reading memory that is not its own.
  if (source.width != destination.width || source.height != destination.height) return 0;
  const auto blend = destination.format == kBgra8 ? BlendRow32 : BlendRow24;
  for (std::int32_t y = 0; y < destination.height; ++y)
    blend(destination.RowFromBottom(y), source.RowFromBottom(y), destination.width);
  return 1;
}

bool IsFullyOpaque(const Bitmap& bitmap, int threads) {
  if (!bitmap.format.HasAlpha()) return true;
  // Without pixel memory there is nothing that could be transparent.
  if (!HasAllRows(bitmap)) return true;
  // Bands of rows side by side; a turned picture's transparent corners come in the first rows,
  // and every band stops once any has found one.
  constexpr std::int32_t kRowsPerBand = 64;
  constexpr std::int32_t kBlock = 1024;
  std::atomic<bool> opaque{true};
  const RowBands bands = SplitRows(bitmap.height, 1, kRowsPerBand);
  RunParallel(threads, bands.Count(), [&](int band) {
    const std::int32_t end = bands.First(band) + bands.Size(band);
    for (std::int32_t y = bands.First(band); y < end && opaque.load(std::memory_order_relaxed); ++y) {
      const std::uint8_t* row = bitmap.MemoryRow(y);
      if (IsSixteenBit(bitmap.format)) {
        if (!IsOpaqueRow16(row, bitmap.width)) opaque.store(false, std::memory_order_relaxed);
        continue;
      }
      for (std::int32_t x = 0; x < bitmap.width; x += kBlock) {
        const std::int32_t count = std::min(bitmap.width - x, kBlock);
        std::uint8_t all = 0xFF;
        for (std::int32_t k = 0; k < count; ++k) all &= row[4 * (static_cast<std::size_t>(x) + k) + 3];
        if (all != 0xFF) {
          opaque.store(false, std::memory_order_relaxed);
          break;
        }
      }
    }
  });
  return opaque.load();
}

BitmapPtr CopyBitmap(const Bitmap& bitmap) {
  if (!HasAllRows(bitmap)) return nullptr;
  auto copy = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
  if (!copy) return nullptr;
  const std::size_t bytes = bitmap.stride * static_cast<std::size_t>(bitmap.height);
  if (!copy->pixels.Allocate(bytes, PixelBuffer::Init::Uninitialized)) return nullptr;
  std::memcpy(copy->pixels.data(), bitmap.pixels.data(), bytes);
  copy->width = bitmap.width;
  copy->height = bitmap.height;
  copy->format = bitmap.format;
  copy->topDown = bitmap.topDown;
  copy->stride = bitmap.stride;
  return copy;
}
