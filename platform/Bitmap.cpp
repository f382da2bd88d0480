/*
 * Owns the pixel memory of pictures and makes, trims, checks, converts and fills bitmaps built on
 * it. A block comes from the heap, a kernel mapping or the buffer pool, and the origin recorded
 * with it decides how it is given back. The Create functions pass through EmptyBitmap, which
 * checks format and size and sets the fields before any pixels are requested, so a refused size
 * costs no pixel memory. Readers that stop early trim a bitmap with KeepMemoryRows or KeepTopRows.
 * The conversions work row by row on the stored memory order, and only ConvertTo32BottomUp
 * reorders rows.
 */
#include "platform/Bitmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/BufferPool.h"
#include "platform/PictureLimit.h"

namespace {

// Blocks from this size on are mapped from the kernel: they come zeroed for free, in huge
// pages where the kernel has them (a 200 MB picture is then 100 faults, not 50 000). They are
// not faulted in ahead: their writers fault them in as they fill them, several threads side by
// side, and a reader that stops early never touches the rest.
constexpr std::size_t kMapThreshold = 1u << 20;

}  // namespace

PixelBuffer::~PixelBuffer() { Release(); }

// The source is left empty, so its destructor frees nothing and the block has one owner.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      origin_(std::exchange(other.origin_, Origin::Heap)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  // Without this test a self-move would free the block and then keep nothing.
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    origin_ = std::exchange(other.origin_, Origin::Heap);
  }
  return *this;
}

// May be called again on an empty buffer. The reset is part of the contract: Allocate's heap
// branch does not set origin_ and relies on finding Heap here.
void PixelBuffer::Release() {
  if (data_ != nullptr) {
    switch (origin_) {
      case Origin::Heap: std::free(data_); break;
      // size_ must still be the mapped length, which is why Shrink keeps it at whole pages after
      // unmapping a tail.
      case Origin::Mapped: munmap(data_, size_); break;
      // The pool gets the capacity it handed out, not size_, which can be smaller from the start
      // and which Shrink lowers further.
      case Origin::Pool: GivePooledBlock(data_, capacity_); break;
    }
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  origin_ = Origin::Heap;
}

bool PixelBuffer::Allocate(std::size_t bytes, Init init) {
  // The old block goes first, so old and new are not held together; the price is that a failure
  // leaves the buffer empty rather than unchanged.
  Release();
  // A successful call then has a non-null data(), which callers test for; malloc(0) may return
  // null.
  if (bytes == 0) bytes = 1;
  if (bytes >= kMapThreshold) {
    // init plays no part here: anonymous pages read as zero either way.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without it the pages are small
    data_ = static_cast<std::uint8_t*>(p);
    origin_ = Origin::Mapped;
  } else {
    void* p = init == Init::Zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (p == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(p);
  }
  size_ = bytes;
  return true;
}

bool PixelBuffer::AllocatePooled(std::size_t bytes) {
  Release();
  // Small blocks skip the pool and end up with Heap origin and no capacity, so Release frees them
  // like others from Allocate.
  if (bytes < kMapThreshold) return Allocate(bytes, Init::Uninitialized);
  std::size_t capacity = 0;
  void* p = TakePooledBlock(bytes, &capacity);
  if (p == nullptr) return false;
  data_ = static_cast<std::uint8_t*>(p);
  size_ = bytes;
  capacity_ = capacity;
  origin_ = Origin::Pool;
  return true;
}

void PixelBuffer::Shrink(std::size_t bytes) {
  // Never grows a block, and zero is ignored rather than emptying it; Release does that.
  if (data_ == nullptr || bytes == 0 || bytes >= size_) return;
  if (origin_ == Origin::Mapped) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // munmap needs a page-aligned start, so the kept part is rounded up. With 4096-byte pages,
    // 5000 bytes keep (5000 + 4095) / 4096 * 4096 = 8192, and size() then reports 8192, not 5000.
    const std::size_t kept = (bytes + page - 1) / page * page;
    if (kept < size_) munmap(data_ + kept, size_ - kept);
    size_ = std::min(kept, size_);
    return;
  }
  // Heap and pooled blocks are small or go back whole; only the size they claim shrinks.
  size_ = bytes;
}

// A range that is empty or reaches outside the bitmap changes nothing, and the caller is not told.
void KeepMemoryRows(Bitmap& bitmap, std::int32_t firstMemoryRow, std::int32_t rows) {
  if (rows <= 0 || firstMemoryRow < 0 || firstMemoryRow + rows > bitmap.height) return;
  // Source and target overlap when more rows are kept than skipped, hence memmove. The move must
  // precede Shrink, which may unmap the pages the rows came from.
  if (firstMemoryRow > 0)
    std::memmove(bitmap.MemoryRow(0), bitmap.MemoryRow(firstMemoryRow), bitmap.stride * static_cast<std::size_t>(rows));
  bitmap.height = rows;
  bitmap.pixels.Shrink(bitmap.stride * static_cast<std::size_t>(rows));
}

void KeepTopRows(Bitmap& bitmap, std::int32_t rows) {
  // In a bottom-up bitmap the top rows lie last: keeping 3 of 10 starts at memory row 7. Asking
  // for more rows than there are gives a negative start or too long a range, and KeepMemoryRows
  // refuses both.
  KeepMemoryRows(bitmap, bitmap.topDown ? 0 : bitmap.height - rows, rows);
}

std::size_t RowStride(std::int32_t width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  // Computed in 64 bits, as width times depth can pass 32. A width of 5 at 24 bits is 120 bits,
  // (120 + 31) / 32 = 4 words, so 16 bytes: 15 of pixels and 1 of padding.
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
  return static_cast<std::size_t>(((bits + 31) / 32) * 4);
}

bool HasAllRows(const Bitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.pixels.data() == nullptr) return false;
  if (!IsPictureFormat(bitmap.format)) return false;
  const std::size_t minimum = RowStride(bitmap.width, bitmap.BitsPerPixel());
  if (minimum == 0 || bitmap.stride < minimum) return false;
  const std::size_t rows = static_cast<std::size_t>(bitmap.height);
  // Tested by division so that the product below cannot wrap round and make a short buffer look
  // long enough.
  if (bitmap.stride > SIZE_MAX / rows) return false;
  // More bytes than needed are fine: a shrunk mapping keeps its last page whole.
  return bitmap.pixels.size() >= bitmap.stride * rows;
}

namespace {

// A bitmap with its fields set and no pixels yet; null when the size is refused.
BitmapPtr EmptyBitmap(std::int32_t width, std::int32_t height, SampleFormat format, bool topDown, std::size_t* bytes) {
  if (!IsPictureFormat(format)) return nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  // Also keeps it within kMaxBitmapPixels. For pictures the readers have said why already,
  // naming the file.
  const std::size_t stride = RowStride(width, format.BitsPerPixel());
  // Dividing instead of multiplying tells whether the picture stays under kMapThreshold. With a
  // stride of 4096 the quotient is 256, so 255 rows are small and 256 are not. Only larger
  // pictures pay for building the message text.
  const bool small = stride != 0 && static_cast<std::uint64_t>(height) < kMapThreshold / stride;
  if (small ? !SmallPictureFits(width, height, format.bitsPerSample)
            : !PictureFitsOrSay("a " + std::to_string(width) + " x " + std::to_string(height) + " picture", width,
                                height, format.bitsPerSample))
    return nullptr;
  const std::uint64_t total = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
  // Keeps offsets within the block representable as ptrdiff_t.
  if (total > SIZE_MAX / 2) return nullptr;

  auto bitmap = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
  if (!bitmap) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->topDown = topDown;
  bitmap->stride = stride;
  *bytes = static_cast<std::size_t>(total);
  return bitmap;
}

}  // namespace

BitmapPtr CreateBitmap(std::int32_t width, std::int32_t height, SampleFormat format, PixelBuffer::Init init,
                       bool topDown) {
  std::size_t bytes = 0;
  BitmapPtr bitmap = EmptyBitmap(width, height, format, topDown, &bytes);
  // When the pixels cannot be had, the bitmap made so far is destroyed on return, so callers never
  // see one without memory.
  if (!bitmap || !bitmap->pixels.Allocate(bytes, init)) return nullptr;
  return bitmap;
}

BitmapPtr CreateBitmap(std::int32_t width, std::int32_t height, int bitsPerPixel, PixelBuffer::Init init,
                       bool topDown) {
  return CreateBitmap(width, height, SampleFormatOfBits(bitsPerPixel), init, topDown);
}

BitmapPtr CreatePooledBitmap(std::int32_t width, std::int32_t height, SampleFormat format, bool topDown) {
  std::size_t bytes = 0;
  BitmapPtr bitmap = EmptyBitmap(width, height, format, topDown, &bytes);
  if (!bitmap || !bitmap->pixels.AllocatePooled(bytes)) return nullptr;
  return bitmap;
}

BitmapPtr CreatePooledBitmap(std::int32_t width, std::int32_t height, int bitsPerPixel, bool topDown) {
  return CreatePooledBitmap(width, height, SampleFormatOfBits(bitsPerPixel), topDown);
}

namespace {

// Sample `index` of a 16-bit row, whatever the row's alignment.
std::uint16_t Sample16(const std::uint8_t* row, std::size_t index) {
  std::uint16_t v;
  std::memcpy(&v, row + 2 * index, 2);
  return v;
}

// A 16-bit row of `width` pixels narrowed to `outChannels` (3 or 4) bytes a pixel; alpha 255
// where it has none.
void NarrowRow(const std::uint8_t* row, SampleFormat format, std::size_t width, std::size_t outChannels,
               std::uint8_t* out) {
  const std::size_t channels = format.channels;
  for (std::size_t x = 0; x < width; ++x) {
    // Input steps by the source's channels and output by outChannels: pixel 2 of a three-channel
    // row reads samples 6 to 8 and, with four output channels, writes bytes 8 to 10.
    for (std::size_t c = 0; c < 3; ++c) out[outChannels * x + c] = NarrowSample(Sample16(row, channels * x + c));
    if (outChannels == 4) out[4 * x + 3] = channels == 4 ? NarrowSample(Sample16(row, 4 * x + 3)) : 255;
  }
}

}  // namespace

// `out` must not overlap `row`: the alpha of pixel 0 goes to byte 3, where a 24-bit source still
// holds the blue of pixel 1.
void ConvertPixelsTo32(const std::uint8_t* row, SampleFormat format, std::size_t width, std::uint8_t* out) {
  if (format == kBgra8) {
    std::memcpy(out, row, width * 4);
    return;
  }
  if (IsSixteenBit(format)) {
    NarrowRow(row, format, width, 4, out);
    return;
  }
  // Whatever is neither kBgra8 nor 16-bit is read as three bytes a pixel, so the caller must pass
  // a picture format.
  for (std::size_t x = 0; x < width; ++x) {
    out[4 * x] = row[3 * x];
    out[4 * x + 1] = row[3 * x + 1];
    out[4 * x + 2] = row[3 * x + 2];
    out[4 * x + 3] = 255;
  }
}

void ConvertPixelsTo24(const std::uint8_t* row, SampleFormat format, std::size_t width, std::uint8_t* out) {
  if (format == kBgr8) {
    std::memcpy(out, row, width * 3);
    return;
  }
  if (IsSixteenBit(format)) {
    NarrowRow(row, format, width, 3, out);
    return;
  }
  // The remaining case is read as four bytes a pixel, and the alpha is dropped without blending.
  for (std::size_t x = 0; x < width; ++x) {
    out[3 * x] = row[4 * x];
    out[3 * x + 1] = row[4 * x + 1];
    out[3 * x + 2] = row[4 * x + 2];
  }
}

// Byte offsets of a row up to 2^31 pixels wide do not fit an int.
void ConvertRowTo32(const Bitmap& source, std::int32_t memoryRow, std::uint8_t* out) {
  if (source.width <= 0) return;
  ConvertPixelsTo32(source.MemoryRow(memoryRow), source.format, static_cast<std::size_t>(source.width), out);
}

void ConvertRowTo24(const Bitmap& source, std::int32_t memoryRow, std::uint8_t* out) {
  if (source.width <= 0) return;
  ConvertPixelsTo24(source.MemoryRow(memoryRow), source.format, static_cast<std::size_t>(source.width), out);
}

bool ConvertTo32BottomUp(const Bitmap& source, std::span<std::uint8_t> block) {
  if (source.pixels.data() == nullptr || source.width <= 0 || source.height <= 0) return false;
  const std::size_t outStride = static_cast<std::size_t>(source.width) * 4;
  // Division avoids an overflowing product. At width 100 a row takes 400 bytes, so 19999 bytes
  // hold 49 rows and a height of 50 is refused before anything is written.
  if (block.size() / outStride < static_cast<std::size_t>(source.height)) return false;
  std::uint8_t* const out = block.data();
  // One copy will do only when format, row order and stride all match the output.
  if (source.format == kBgra8 && !source.topDown && source.stride == outStride) {
    std::memcpy(out, source.pixels.data(), outStride * static_cast<std::size_t>(source.height));
    return true;
  }
  for (std::int32_t y = 0; y < source.height; ++y) {
    // Output row 0 is the bottom of the picture, which a top-down bitmap of 50 rows stores as
    // memory row 49.
    const std::int32_t memoryRow = source.topDown ? source.height - 1 - y : y;
    ConvertRowTo32(source, memoryRow, out + static_cast<std::size_t>(y) * outStride);
  }
  return true;
}

bool FillSolid(Bitmap& bitmap, ColorRef color) {
  if (bitmap.pixels.data() == nullptr) return false;
  const std::uint8_t b = ColorBlue(color), g = ColorGreen(color), r = ColorRed(color);
  if (bitmap.format == kBgra8) {
    // Blue sits in the lowest byte, so a little-endian machine stores B, G, R and a zero alpha.
    const std::uint32_t word = static_cast<std::uint32_t>(b) | (static_cast<std::uint32_t>(g) << 8) |
                               (static_cast<std::uint32_t>(r) << 16);
    // Counts pixels, not rows, which relies on 32-bit rows having no padding: RowStride gives
    // exactly 4 x width.
    const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    auto* p = reinterpret_cast<std::uint32_t*>(bitmap.pixels.data());
    for (std::size_t i = 0; i < count; ++i) p[i] = word;
    return true;
  }
  if (bitmap.format == kBgr8) {
    for (std::int32_t y = 0; y < bitmap.height; ++y) {
      std::uint8_t* row = bitmap.MemoryRow(y);
      // Stops at the last pixel, so the padding of an uninitialized bitmap stays undefined.
      for (std::size_t x = 0; x < static_cast<std::size_t>(bitmap.width); ++x) {
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
      }
    }
    return true;
  }
  if (IsSixteenBit(bitmap.format) && IsPictureFormat(bitmap.format)) {
    const std::size_t channels = bitmap.format.channels;
    // The fourth sample is the zero alpha; three-channel formats copy only the first 6 bytes.
    const std::uint16_t pixel[4] = {WidenSample(b), WidenSample(g), WidenSample(r), 0};
    for (std::int32_t y = 0; y < bitmap.height; ++y) {
      std::uint8_t* row = bitmap.MemoryRow(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(bitmap.width); ++x)
        std::memcpy(row + 2 * channels * x, pixel, 2 * channels);
    }
    return true;
  }
  return false;
}
