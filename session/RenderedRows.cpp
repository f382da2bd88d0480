#include "session/RenderedRows.h"

#include <cstring>

#include "imaging/BlendRow.h"
#include "platform/Diagnostics.h"

bool RowWindow::Slide(std::int32_t first, std::int32_t end, std::int32_t* fresh) {
  const std::int32_t keptFrom = first > first_ ? first : first_;
  const std::int32_t kept = end_ > keptFrom && keptFrom < end ? (end_ < end ? end_ : end) - keptFrom : 0;
  const std::size_t needed = static_cast<std::size_t>(end - first) * rowBytes_;
  if (needed > memory_.size()) {
    PixelBuffer larger;
    if (!larger.Allocate(needed, PixelBuffer::Init::Uninitialized)) {
      SetFailureReason("out of memory");
      return false;
    }
    if (kept > 0) std::memcpy(larger.data(), Row(keptFrom), static_cast<std::size_t>(kept) * rowBytes_);
    memory_ = std::move(larger);
  } else if (kept > 0) {
    std::memmove(memory_.data(), Row(keptFrom), static_cast<std::size_t>(kept) * rowBytes_);
  }
  first_ = first;
  end_ = end;
  *fresh = first + kept;
  return true;
}

RenderedRows::RenderedRows(const Rendering& rendering)
    : RowSource(rendering.Width(), rendering.Height(), kBgra8),
      rendering_(rendering),
      window_(4 * static_cast<std::size_t>(rendering.Width())) {}

bool RenderedRows::Fetch(std::int32_t first, std::int32_t end) {
  if (first < 0 || end > Height() || first > end) return false;
  std::int32_t fresh = 0;
  if (!window_.Slide(first, end, &fresh)) return false;
  if (fresh < end)
    rendering_.RenderRows(fresh, end - fresh, window_.Row(fresh), static_cast<std::ptrdiff_t>(window_.RowBytes()));
  return true;
}

CompositeRows::CompositeRows(RowSource& over, ColorRef colour)
    : RowSource(over.Width(), over.Height(), kBgr8),
      over_(over),
      colour_(colour),
      window_(3 * static_cast<std::size_t>(over.Width())) {}

bool CompositeRows::Fetch(std::int32_t first, std::int32_t end) {
  std::int32_t fresh = 0;
  if (!window_.Slide(first, end, &fresh)) return false;
  if (fresh >= end) return true;
  if (!over_.Fetch(fresh, end)) return false;
  const std::size_t width = static_cast<std::size_t>(Width());
  for (std::int32_t y = fresh; y < end; ++y) {
    std::uint8_t* row = window_.Row(y);
    for (std::size_t x = 0; x < width; ++x) {
      row[3 * x] = ColorBlue(colour_);
      row[3 * x + 1] = ColorGreen(colour_);
      row[3 * x + 2] = ColorRed(colour_);
    }
    BlendRow24(row, over_.Row(y), Width());
  }
  return true;
}
