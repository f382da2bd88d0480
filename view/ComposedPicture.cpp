#include "view/ComposedPicture.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "imaging/BitmapOps.h"
#include "platform/WorkerPool.h"

namespace {

// The backdrop repeats every 16 rows counted from the bottom (8 x 8 squares; a solid colour
// repeats every row), so one strip of 16 rows stands for all of it.
constexpr std::int32_t kBackdropPeriod = 16;
constexpr std::int32_t kRowsPerTask = 32;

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

bool Composable(const Bitmap& rendering) { return rendering.width > 0 && rendering.height > 0; }

// Fills `image`, of the rendering's size, with the composite.
bool ComposeInto(const Bitmap& rendering, ColorRef backgroundColor, QImage& image) {
  const std::int32_t width = rendering.width;
  const std::int32_t height = rendering.height;
  const BitmapPtr strip = CreateBackgroundBitmap(width, std::min(height, kBackdropPeriod), backgroundColor);
  if (!strip || (strip->format != kBgra8 && strip->format != kBgr8)) return false;

  // Row by row, each row is laid over its backdrop row in one-row bitmaps that stay in the
  // cache, and the rows are shared among the cores: the picture is read once and the image
  // written once.
  const int tasks = static_cast<int>((height + kRowsPerTask - 1) / kRowsPerTask);
  // Only a 32-bit rendering can be laid over the backdrop; any other (the copy of the opened
  // file that stays when its first rendering fails) leaves the backdrop showing alone.
  const bool blend = rendering.format == kBgra8;
  // The rows are addressed from the image's memory taken once here: scanLine() on a
  // non-const image detaches, which is not safe to call from several threads at once.
  std::uint8_t* const bits = image.bits();
  const std::size_t bytesPerLine = static_cast<std::size_t>(image.bytesPerLine());
  std::atomic<bool> failed{false};
  RunParallel(ResolveThreadCount(0), tasks, [&](int task) {
    BitmapPtr backdropRow = CreateBitmap(width, 1, strip->format, PixelBuffer::Init::Uninitialized);
    BitmapPtr pictureRow = CreateBitmap(width, 1, 32, PixelBuffer::Init::Uninitialized);
    if (!backdropRow || !pictureRow) {
      failed = true;
      return;
    }
    const std::int32_t first = task * kRowsPerTask;
    const std::int32_t last = std::min(height, first + kRowsPerTask);
    for (std::int32_t y = first; y < last; ++y) {
      const std::int32_t fromBottom = height - 1 - y;
      std::memcpy(backdropRow->MemoryRow(0), strip->RowFromBottom(fromBottom % kBackdropPeriod), strip->stride);
      if (blend) {
        std::memcpy(pictureRow->MemoryRow(0), rendering.RowFromBottom(fromBottom), 4 * static_cast<std::size_t>(width));
        if (!AlphaBlendOnto(*backdropRow, *pictureRow)) {
          failed = true;
          return;
        }
      }
      QRgb* out = reinterpret_cast<QRgb*>(bits + static_cast<std::size_t>(y) * bytesPerLine);
      if (backdropRow->format == kBgra8)
        CopyRow32(backdropRow->MemoryRow(0), width, out);
      else
        CopyRow24(backdropRow->MemoryRow(0), width, out);
    }
  });
  return !failed;
}

}  // namespace

bool ComposedPicture::Compose(const Bitmap& rendering, ColorRef backgroundColor) {
  image_ = QImage();
  if (!Composable(rendering)) return false;
  const std::size_t bytesPerLine = 4 * static_cast<std::size_t>(rendering.width);
  const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(rendering.height);
  // Kept while large enough, but not when it would hold more than twice what is needed. Turning
  // step by step grows the rendering a little each time, so new memory comes with some room.
  if (memory_.size() < bytes || memory_.size() / 2 > bytes) {
    memory_.Release();
    if (!memory_.Allocate(bytes + bytes / 8, PixelBuffer::Init::Uninitialized) &&
        !memory_.Allocate(bytes, PixelBuffer::Init::Uninitialized))
      return false;
  }
  image_ = QImage(memory_.data(), rendering.width, rendering.height, static_cast<qsizetype>(bytesPerLine),
                  QImage::Format_RGB32);
  if (image_.isNull() || !ComposeInto(rendering, backgroundColor, image_)) {
    image_ = QImage();
    return false;
  }
  return true;
}
