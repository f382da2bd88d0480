#include "view/ScreenPicture.h"

#include <algorithm>
#include <cstring>

#include "imaging/BitmapOps.h"
#include "imaging/BlendRow.h"
#include "platform/RowBands.h"
#include "platform/ThreadBudget.h"
#include "platform/WorkerPool.h"

namespace {

constexpr std::int32_t kRowsPerTask = 16;
// One row of the backdrop under the picked pixels of rendering row j (counted from the
// bottom), as the composite for saving has it: 8 x 8 squares, white at the bottom-left, or a
// solid colour.
void FillBackdrop(std::uint32_t* out, const AxisPick& columns, std::int32_t j, ColorRef background) {
  const std::size_t n = columns.picks.size();
  if (background != kNoColor) {
    std::fill(out, out + n, OpaqueWord(background));
    return;
  }
  for (std::size_t m = 0; m < n; ++m) out[m] = CheckerWord(columns.picks[m], j);
}

}  // namespace

bool ScreenPicture::Compose(const Rendering& rendering, const AxisPick& columns, const AxisPick& rows,
                            ColorRef backgroundColor, const DisplayColour* colour) {
  return Compose(
      rendering.Height(),
      [&rendering](std::span<const std::int32_t> c, std::span<const std::int32_t> r, std::uint8_t* out,
                   std::ptrdiff_t stride) { rendering.Pick(c, r, out, stride); },
      columns, rows, backgroundColor, colour);
}

bool ScreenPicture::Compose(std::int32_t pictureHeight, const PickFunction& pick, const AxisPick& columns,
                            const AxisPick& rows, ColorRef backgroundColor, const DisplayColour* colour) {
  if (columns.Empty() || rows.Empty()) {
    Clear();
    return false;
  }
  const int width = static_cast<int>(columns.picks.size());
  const int height = static_cast<int>(rows.picks.size());
  // The image shown last becomes the spare, so that step after step two images take turns.
  if (spare_.width() != width || spare_.height() != height) spare_ = QImage(width, height, QImage::Format_RGB32);
  if (spare_.isNull()) {
    Clear();
    return false;
  }

  // The rendering's pixels for the whole image, in memory kept from one composition to the
  // next and taken here, so that no task has to allocate.
  const std::size_t pictureBytes = 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (picked_.size() < pictureBytes && !picked_.Allocate(pictureBytes, PixelBuffer::Init::Uninitialized)) {
    Clear();
    return false;
  }
  std::uint8_t* const pickedBits = picked_.data();
  // Taken once here: bits() on a shared image detaches, which is not safe from several threads.
  std::uint8_t* const bits = spare_.bits();
  const std::size_t bytesPerLine = static_cast<std::size_t>(spare_.bytesPerLine());
  const RowBands tasks = SplitRows(height, 1, kRowsPerTask);
  ForegroundWork foreground;
  RunParallel(ThreadBudget(), tasks.Count(), [&](int task) {
    const std::int32_t first = tasks.First(task);
    const std::int32_t count = tasks.Size(task);
    std::int32_t fromBottom[kRowsPerTask];
    for (std::int32_t k = 0; k < count; ++k) fromBottom[k] = pictureHeight - 1 - rows.picks[first + k];
    std::uint8_t* const picture = pickedBits + 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(first);
    pick(columns.picks, {fromBottom, static_cast<std::size_t>(count)}, picture,
                   static_cast<std::ptrdiff_t>(4 * columns.picks.size()));
    for (std::int32_t k = 0; k < count; ++k) {
      auto* out = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::size_t>(first + k) * bytesPerLine);
      FillBackdrop(out, columns, fromBottom[k], backgroundColor);
      BlendRow32(reinterpret_cast<std::uint8_t*>(out), picture + 4 * static_cast<std::size_t>(width) * k, width);
      // The screen's pixels are opaque; the conversion makes them so as it goes.
      if (colour)
        colour->ConvertRow(out, width);
      else
        for (int m = 0; m < width; ++m) out[m] |= 0xFF000000u;
    }
  });
  std::swap(shown_, spare_);
  left_ = columns.first;
  top_ = rows.first;
  return true;
}
