#pragma once
// The rows a save writes, as row sources (formats/RowSource.h): the rendering's rows made as
// the writer fetches them, so that no whole turned picture is held (RenderedRows), and rows of
// another source laid over a background colour as they are fetched, with the bytes a whole
// composite would have (CompositeRows).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"
#include "platform/RowBands.h"
#include "session/Rendering.h"

// The rows last fetched, in memory of their own: a new window keeps the rows it shares with the
// one before (moved to its start) and leaves the others to be made.
class RowWindow {
 public:
  explicit RowWindow(std::size_t rowBytes) : rowBytes_(rowBytes) {}
  // Makes room for rows [first, end); the first row still to be made is put in `*fresh`. False
  // when the memory cannot be had (the reason recorded).
  [[nodiscard]] bool Slide(std::int32_t first, std::int32_t end, std::int32_t* fresh);
  std::uint8_t* Row(std::int32_t fromTop) {
    return memory_.data() + static_cast<std::size_t>(fromTop - first_) * rowBytes_;
  }
  const std::uint8_t* Row(std::int32_t fromTop) const {
    return memory_.data() + static_cast<std::size_t>(fromTop - first_) * rowBytes_;
  }
  std::size_t RowBytes() const { return rowBytes_; }
  // Exchanges the rows held with `other`'s (of the same row size).
  void Swap(RowWindow& other);
  // Holds no rows from now on (its memory stays), as when some were never made.
  void Forget() { first_ = end_ = 0; }

 private:
  std::size_t rowBytes_;
  PixelBuffer memory_;
  std::int32_t first_ = 0, end_ = 0;
};

// The rendering's rows (kBgra8), rendered window by window as they are fetched, or ahead of
// their Fetch into a second window (PlanAhead).
class RenderedRows final : public RowSource {
 public:
  explicit RenderedRows(const Rendering& rendering);
  [[nodiscard]] bool Fetch(std::int32_t first, std::int32_t end) override;
  const std::uint8_t* Row(std::int32_t fromTop) const override { return window_.Row(fromTop); }
  bool Opaque(int threads) override { return rendering_.Opaque(threads); }
  [[nodiscard]] int PlanAhead(std::int32_t first, std::int32_t end) override;
  void MakeAhead(int piece) override;

 private:
  const Rendering& rendering_;
  RowWindow window_;
  // Ends a plan: a window of which some pieces were never made holds no rows.
  bool EndPlan();

  RowWindow ahead_;
  std::int32_t aheadFirst_ = 0, aheadEnd_ = 0;  // the rows planned ahead; none when equal
  RowBands aheadPieces_;                        // of the rows still to be made, from aheadFresh_
  std::int32_t aheadFresh_ = 0;
  std::atomic<int> aheadMade_{0};
};

// The rows of a 16-bit source turned at 16 bits as the rendering turns its 8-bit reading of it
// (same geometry and interpolation): kBgra16 rows, rendered window by window as they are
// fetched, for a save that keeps 16 bits without a whole turned picture.
class DeepRenderedRows final : public RowSource {
 public:
  DeepRenderedRows(const Bitmap& source, const Rendering& rendering);
  [[nodiscard]] bool Fetch(std::int32_t first, std::int32_t end) override;
  const std::uint8_t* Row(std::int32_t fromTop) const override { return window_.Row(fromTop); }
  bool Opaque(int threads) override;

 private:
  // Renders rows [top, top + rows) to `out`, each next row `down` bytes on.
  void Render(std::int32_t top, std::int32_t rows, std::uint8_t* out, std::ptrdiff_t down) const;

  const Bitmap& source_;
  const Rendering& rendering_;
  RowWindow window_;
};

// The kBgra8 rows of `over` laid over `colour`: kBgr8 rows, opaque (kBgra16 rows: kBgr16).
class CompositeRows final : public RowSource {
 public:
  CompositeRows(RowSource& over, ColorRef colour);
  [[nodiscard]] bool Fetch(std::int32_t first, std::int32_t end) override;
  const std::uint8_t* Row(std::int32_t fromTop) const override { return window_.Row(fromTop); }
  bool Opaque(int) override { return true; }
  // The rows of `over` are made ahead; the composite is laid at the Fetch.
  [[nodiscard]] int PlanAhead(std::int32_t first, std::int32_t end) override;
  void MakeAhead(int piece) override { over_.MakeAhead(piece); }

 private:
  RowSource& over_;
  ColorRef colour_;
  RowWindow window_;
  std::int32_t plannedFirst_ = 0, plannedEnd_ = 0;  // the rows of `over` planned ahead; none when equal
};
