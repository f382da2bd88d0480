/*
 * Supplies the turned picture as rows from top to bottom, making them only when asked and holding
 * a sliding window of them. RenderedRows gives 8-bit rows and can have the next range made ahead
 * in pieces by several threads: PlanAhead, then MakeAhead for each piece, then a Fetch of exactly
 * that range. DeepRenderedRows makes 16-bit rows from the source bitmap, and CompositeRows lays
 * another row source over a plain colour, passing plans on to it.
 */
#include "session/RenderedRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/BlendRow.h"
#include "imaging/Rotate.h"
#include "platform/Diagnostics.h"
#include "platform/ThreadBudget.h"
#include "session/DeepTurn.h"

// Moves the window to the rows `first` up to but not including `end`, and sets `*fresh` to the
// first row the caller must fill. With rows 10 to 19 held, Slide(15, 25) moves rows 15 to 19 to
// the front and sets `*fresh` to 20; without an overlap `*fresh` is `first`.
bool RowWindow::Slide(std::int32_t first, std::int32_t end, std::int32_t* fresh) {
  const std::int32_t keptFrom = first > first_ ? first : first_;
  const std::int32_t kept = end_ > keptFrom && keptFrom < end ? (end_ < end ? end_ : end) - keptFrom : 0;
  const std::size_t needed = static_cast<std::size_t>(end - first) * rowBytes_;
  if (needed > memory_.size()) {
    PixelBuffer larger;
    if (!larger.Allocate(needed, PixelBuffer::Init::Uninitialized)) {
      SetFailureReason("out of memory");
      // Returns before the range or the old buffer is touched, so the window still holds its
      // earlier rows.
      return false;
    }
    if (kept > 0) std::memcpy(larger.data(), Row(keptFrom), static_cast<std::size_t>(kept) * rowBytes_);
    memory_ = std::move(larger);
  } else if (kept > 0) {
    // Old and new places can overlap within the one buffer, which memcpy does not allow.
    std::memmove(memory_.data(), Row(keptFrom), static_cast<std::size_t>(kept) * rowBytes_);
  }
  first_ = first;
  end_ = end;
  *fresh = first + kept;
  return true;
}

void RowWindow::Swap(RowWindow& other) {
  std::swap(memory_, other.memory_);
  std::swap(first_, other.first_);
  std::swap(end_, other.end_);
}

namespace {

// Rows made ahead are made a piece of about this many pixels at a time, as the engine's own
// tasks are, so that the writer's threads share them evenly.
constexpr std::int64_t kAheadPiecePixels = std::int64_t{1} << 16;

// The calling thread's budget set for as long as this lives.
class ThreadBudgetFor {
 public:
  explicit ThreadBudgetFor(int count) : before_(ThreadBudget()) { SetThreadBudget(count); }
  ~ThreadBudgetFor() { SetThreadBudget(before_); }
  ThreadBudgetFor(const ThreadBudgetFor&) = delete;
  ThreadBudgetFor& operator=(const ThreadBudgetFor&) = delete;

 private:
  int before_;
};

}  // namespace

RenderedRows::RenderedRows(const Rendering& rendering)
    : RowSource(rendering.Width(), rendering.Height(), kBgra8),
      rendering_(rendering),
      window_(4 * static_cast<std::size_t>(rendering.Width())),
      ahead_(4 * static_cast<std::size_t>(rendering.Width())) {}

bool RenderedRows::EndPlan() {
  // The acquire load pairs with the counting in MakeAhead: once the full count is seen, the rows
  // written by the other threads are visible too.
  const bool made = aheadMade_.load(std::memory_order_acquire) == aheadPieces_.Count();
  // Slide has already marked the whole planned range as held, so a plan with missing pieces must
  // be forgotten or a later plan would keep rows that were not made.
  if (aheadEnd_ > aheadFirst_ && !made) ahead_.Forget();
  aheadFirst_ = aheadEnd_ = 0;
  aheadPieces_ = RowBands{};
  return made;
}

int RenderedRows::PlanAhead(std::int32_t first, std::int32_t end) {
  (void)EndPlan();
  if (first < 0 || end > Height() || first >= end) return 0;
  if (!ahead_.Slide(first, end, &aheadFresh_)) {
    (void)TakeFailureReason();  // the Fetch makes the rows itself, or says why it cannot
    // Zero pieces is no error, only a plan that was not taken up.
    return 0;
  }
  aheadFirst_ = first;
  aheadEnd_ = end;
  // Rows kept from the window before are not made again. At a width of 4096, 65536 pixels come to
  // 16 rows.
  aheadPieces_ = SplitRows(end - aheadFresh_, Width(), kAheadPiecePixels);
  aheadMade_.store(0, std::memory_order_relaxed);
  return aheadPieces_.Count();
}

void RenderedRows::MakeAhead(int piece) {
  // The pieces are already shared out among threads, so the engine is held to one thread within
  // each.
  const ThreadBudgetFor alone(1);
  const std::int32_t top = aheadFresh_ + aheadPieces_.First(piece);
  rendering_.RenderRows(top, aheadPieces_.Size(piece), ahead_.Row(top), static_cast<std::ptrdiff_t>(ahead_.RowBytes()));
  aheadMade_.fetch_add(1, std::memory_order_acq_rel);
}

bool RenderedRows::Fetch(std::int32_t first, std::int32_t end) {
  if (first < 0 || end > Height() || first > end) return false;
  const bool wanted = aheadEnd_ > aheadFirst_ && first == aheadFirst_ && end == aheadEnd_;
  // EndPlan stands first so that it runs for each valid Fetch, also one for other rows than those
  // planned.
  if (EndPlan() && wanted) {
    // Swapping hands over the rows without a copy; the former window becomes the buffer of the
    // next plan, which may keep rows from it.
    window_.Swap(ahead_);
    return true;
  }
  std::int32_t fresh = 0;
  if (!window_.Slide(first, end, &fresh)) return false;
  if (fresh < end)
    rendering_.RenderRows(fresh, end - fresh, window_.Row(fresh), static_cast<std::ptrdiff_t>(window_.RowBytes()));
  return true;
}

DeepRenderedRows::DeepRenderedRows(const Bitmap& source, const Rendering& rendering)
    : RowSource(rendering.Width(), rendering.Height(), kBgra16),
      source_(source),
      rendering_(rendering),
      window_(8 * static_cast<std::size_t>(rendering.Width())) {}

void DeepRenderedRows::Render(std::int32_t top, std::int32_t rows, std::uint8_t* out, std::ptrdiff_t down) const {
  // The engine counts rows from the bottom: the lowest row first, each next one up.
  const std::int32_t lowest = Height() - top - rows;
  RotateRows16Into(source_, rendering_.Geometry(), lowest, rows, out + static_cast<std::ptrdiff_t>(rows - 1) * down, -down,
                   rendering_.InterpolationUsed());
}

bool DeepRenderedRows::Fetch(std::int32_t first, std::int32_t end) {
  if (first < 0 || end > Height() || first > end) return false;
  std::int32_t fresh = 0;
  if (!window_.Slide(first, end, &fresh)) return false;
  if (fresh < end) Render(fresh, end - fresh, window_.Row(fresh), static_cast<std::ptrdiff_t>(window_.RowBytes()));
  return true;
}

// Without memory for the check the answer is false, which claims nothing about the pixels. The
// rows go through a buffer of their own, so the window of Fetch stays as it was.
bool DeepRenderedRows::Opaque(int) {
  if (!rendering_.CoversEveryPixel()) return false;
  // A bilinear blend of opaque pixels is opaque; the sharp one's ringing is clamped, but its
  // alpha is read to be sure.
  if (rendering_.InterpolationUsed() == Interpolation::Bilinear && !source_.format.HasAlpha()) return true;
  const std::size_t rowBytes = window_.RowBytes();
  // At least one row, even when a single row is larger than the window size.
  const std::int32_t chunk =
      static_cast<std::int32_t>(std::max<std::size_t>(1, RowsInOrder::kWindowBytes / std::max<std::size_t>(rowBytes, 1)));
  PixelBuffer rows;
  if (!rows.Allocate(rowBytes * static_cast<std::size_t>(std::min(chunk, Height())), PixelBuffer::Init::Uninitialized))
    return false;
  for (std::int32_t top = 0; top < Height(); top += chunk) {
    const std::int32_t count = std::min(chunk, Height() - top);
    Render(top, count, rows.data(), static_cast<std::ptrdiff_t>(rowBytes));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * static_cast<std::size_t>(Width()); ++i) {
      std::uint16_t alpha = 0;
      // A pixel has four 16-bit channels, so its alpha lies 6 bytes into its 8; memcpy reads it
      // without relying on alignment.
      std::memcpy(&alpha, rows.data() + 8 * i + 6, 2);
      if (alpha != 65535) return false;
    }
  }
  return true;
}

CompositeRows::CompositeRows(RowSource& over, ColorRef colour)
    : RowSource(over.Width(), over.Height(), IsSixteenBit(over.Format()) ? kBgr16 : kBgr8),
      over_(over),
      colour_(colour),
      window_(Format().BytesPerPixel() * static_cast<std::size_t>(over.Width())) {}

int CompositeRows::PlanAhead(std::int32_t first, std::int32_t end) {
  const int pieces = over_.PlanAhead(first, end);
  // Remembered only when the source took the plan up, as Fetch must then ask for the same range in
  // one piece.
  plannedFirst_ = pieces > 0 ? first : 0;
  plannedEnd_ = pieces > 0 ? end : 0;
  return pieces;
}

bool CompositeRows::Fetch(std::int32_t first, std::int32_t end) {
  const bool planned = plannedEnd_ > plannedFirst_ && first == plannedFirst_ && end == plannedEnd_;
  // A plan serves one Fetch; a repeated request for the same rows goes the ordinary way.
  plannedFirst_ = plannedEnd_ = 0;
  std::int32_t fresh = 0;
  if (!window_.Slide(first, end, &fresh)) return false;
  const std::size_t width = static_cast<std::size_t>(Width());
  // The rows below are fetched a few megabytes at a time, so that they are not held twice over;
  // rows made ahead are in hand already, and taken as they were planned.
  const std::size_t overBytes = over_.Format().BytesPerPixel() * std::max<std::size_t>(width, 1);
  const std::int32_t chunk = planned ? end - first
                                     : static_cast<std::int32_t>(std::max<std::size_t>(1, RowsInOrder::kWindowBytes / overBytes));
  // A planned range is taken from `first`, even where rows are already composed: starting at
  // `fresh` would ask RenderedRows for a range other than the planned one, and it would drop the
  // rows made ahead.
  for (std::int32_t from = planned ? first : fresh; from < end; from += chunk) {
    const std::int32_t to = std::min(end, from + chunk);
    if (!over_.Fetch(from, to)) return false;
    for (std::int32_t y = from; y < to; ++y) {
      std::uint8_t* row = window_.Row(y);
      if (IsSixteenBit(Format())) {
        CompositeRowSixteenBit(over_.Row(y), over_.Format().channels, width, colour_, row);
        continue;
      }
      // BlendRow24 is not given the colour, so the row is filled with it first and the picture
      // blended over it.
      for (std::size_t x = 0; x < width; ++x) {
        row[3 * x] = ColorBlue(colour_);
        row[3 * x + 1] = ColorGreen(colour_);
        row[3 * x + 2] = ColorRed(colour_);
      }
      BlendRow24(row, over_.Row(y), Width());
    }
  }
  return true;
}
