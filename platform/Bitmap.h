#pragma once
// The picture every module passes around: its size, row order and sample format.
//
// Rows are stored in memory one after the other, each `stride` bytes long (a multiple of 4).
// A bottom-up bitmap (the default) keeps the bottom row of the picture first in memory; a
// top-down one keeps the top row first. The sample format (platform/SampleFormat.h) says what
// a pixel holds: kBgra8 is bytes B, G, R, A (straight alpha), kBgr8 bytes B, G, R, and kBgra16
// and kBgr16 the same channels as native-endian 16-bit words. The layouts
// of BMP files (palettes, 5-5-5 words) stay with the BMP reader and writer
// (platform/BmpLayout.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/SampleFormat.h"

// A colour as 0x00BBGGRR; kNoColor (-1) means transparent or none.
using ColorRef = std::int32_t;
inline constexpr ColorRef kNoColor = -1;
inline constexpr ColorRef kWhite = 0x00FFFFFF;

inline constexpr std::uint8_t ColorRed(ColorRef c) { return static_cast<std::uint8_t>(c & 0xFF); }
inline constexpr std::uint8_t ColorGreen(ColorRef c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
inline constexpr std::uint8_t ColorBlue(ColorRef c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
inline constexpr ColorRef MakeColorRef(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<ColorRef>(r | (g << 8) | (b << 16));
}

// Pixel memory. Large blocks come straight from the kernel, already zero and faulted in only as
// they are written, so that a reader that fails on its first rows costs about those rows; small
// ones from the heap. Pooled blocks (platform/BufferPool.h) go back to the pool. Move-only.
class PixelBuffer {
 public:
  enum class Init { Uninitialized, Zeroed };

  PixelBuffer() = default;
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  // Replaces the contents with `bytes` new bytes. False (and empty) when they cannot be had.
  bool Allocate(std::size_t bytes, Init init);
  // The same from the buffer pool, contents undefined: only for renderings and composites,
  // whose every byte is written.
  bool AllocatePooled(std::size_t bytes);
  void Release();

  // Gives back all but the first `bytes` (fewer than held); a mapped block returns the rest to
  // the kernel.
  void Shrink(std::size_t bytes);

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> bytes() { return {data_, size_}; }

 private:
  enum class Origin { Heap, Mapped, Pool };

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // of a pooled block
  Origin origin_ = Origin::Heap;
};

struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;  // always positive; see topDown for the row order
  SampleFormat format;
  bool topDown = false;
  std::size_t stride = 0;   // bytes per row
  PixelBuffer pixels;       // stride * height bytes

  int BitsPerPixel() const { return format.BitsPerPixel(); }

  // Row as stored in memory (0 = first row in memory).
  std::uint8_t* MemoryRow(std::int32_t index) { return pixels.data() + static_cast<std::size_t>(index) * stride; }
  const std::uint8_t* MemoryRow(std::int32_t index) const {
    return pixels.data() + static_cast<std::size_t>(index) * stride;
  }
  // Row y counted from the bottom of the picture, whatever the memory order.
  std::uint8_t* RowFromBottom(std::int32_t y) { return MemoryRow(topDown ? height - 1 - y : y); }
  const std::uint8_t* RowFromBottom(std::int32_t y) const { return MemoryRow(topDown ? height - 1 - y : y); }
};

using BitmapPtr = std::unique_ptr<Bitmap>;

// Largest picture any module creates, in pixels: the ceiling of MaxPicturePixels()
// (platform/PictureLimit.h), which is the limit CreateBitmap and the readers apply.
inline constexpr std::uint64_t kMaxBitmapPixels = 1ull << 31;

// Bytes per row for a width and pixel size in bits, rounded up to 4 bytes; 0 when it does
// not fit.
std::size_t RowStride(std::int32_t width, int bitsPerPixel);

// True when the bitmap has a size and pixel memory that really holds every row the size
// promises, each at least as long as the width needs, in a format a picture may have.
bool HasAllRows(const Bitmap& bitmap);

// A new bitmap, or null when the size is empty, too large or cannot be allocated, or the
// format is none a picture may have.
BitmapPtr CreateBitmap(std::int32_t width, std::int32_t height, SampleFormat format,
                       PixelBuffer::Init init = PixelBuffer::Init::Zeroed, bool topDown = false);
// The same for an 8-bit format named by its pixel size: 24 (kBgr8) or 32 (kBgra8).
BitmapPtr CreateBitmap(std::int32_t width, std::int32_t height, int bitsPerPixel,
                       PixelBuffer::Init init = PixelBuffer::Init::Zeroed, bool topDown = false);

// The same, uninitialised, with its pixels from the buffer pool: for renderings and composites.
BitmapPtr CreatePooledBitmap(std::int32_t width, std::int32_t height, SampleFormat format, bool topDown = false);
BitmapPtr CreatePooledBitmap(std::int32_t width, std::int32_t height, int bitsPerPixel, bool topDown = false);

// Keeps only the `rows` memory rows from `firstMemoryRow` on (moved to the start) and gives
// back the memory of the others: a reader that met the end of its file keeps the rows it read.
void KeepMemoryRows(Bitmap& bitmap, std::int32_t firstMemoryRow, std::int32_t rows);
// The same for the top `rows` rows of the picture, whatever the row order.
void KeepTopRows(Bitmap& bitmap, std::int32_t rows);

// One memory row of `source` as width x 4 bytes B, G, R, A, the rows the engine's kernels
// take. A source with alpha keeps it; one without gives alpha 255. 16-bit samples are narrowed
// to the nearest 8-bit level (NarrowSample).
void ConvertRowTo32(const Bitmap& source, std::int32_t memoryRow, std::uint8_t* out);
// The same to 24 bits: width x 3 bytes B, G, R (no padding written).
void ConvertRowTo24(const Bitmap& source, std::int32_t memoryRow, std::uint8_t* out);

// The same for `width` pixels of `format` at `row`, wherever they lie.
void ConvertPixelsTo32(const std::uint8_t* row, SampleFormat format, std::size_t width, std::uint8_t* out);
void ConvertPixelsTo24(const std::uint8_t* row, SampleFormat format, std::size_t width, std::uint8_t* out);

// The whole picture as 32-bit rows of 4 x width bytes, bottom row first. False (and `out`
// untouched) for a bitmap without pixels or a block too small to hold them all.
[[nodiscard]] bool ConvertTo32BottomUp(const Bitmap& source, std::span<std::uint8_t> out);

// Fills the whole bitmap with one colour: kBgr8 gets B, G, R; kBgra8 gets B, G, R and
// alpha 0, as the system's solid fill leaves it; the 16-bit formats the same widened
// (WidenSample). Other formats are left alone (false).
bool FillSolid(Bitmap& bitmap, ColorRef color);
