#pragma once
// The rows a writer encodes, handed out from the top down a window at a time: a whole bitmap
// in memory (BitmapRows), or a rendering made band by band as the writer asks for its rows
// (session/RenderedRows.h), so that no whole turned picture need be held for a save.

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/SampleFormat.h"

class RowSource {
 public:
  RowSource(std::int32_t width, std::int32_t height, SampleFormat format)
      : width_(width), height_(height), format_(format) {}
  virtual ~RowSource() = default;
  RowSource(const RowSource&) = delete;
  RowSource& operator=(const RowSource&) = delete;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  SampleFormat Format() const { return format_; }

  // Makes rows [first, end) (counted from the top, within the picture) readable through Row.
  // `first` is never above the `first` of the call before: rows above it may be let go. False
  // when the rows cannot be had (the reason recorded).
  [[nodiscard]] virtual bool Fetch(std::int32_t first, std::int32_t end) = 0;
  // Row `fromTop` of the rows fetched last: Width() pixels of Format(). Safe from several
  // threads at once.
  virtual const std::uint8_t* Row(std::int32_t fromTop) const = 0;
  // True when no pixel has alpha below 255 (always for a format without alpha). May read every
  // row, but leaves the rows fetched as they were.
  virtual bool Opaque(int threads) = 0;
  // The whole picture when it is one bitmap in memory, for the writers that need every pixel
  // at once or can take the memory as it lies; null otherwise.
  virtual const Bitmap* WholeBitmap() const { return nullptr; }

  // A source that makes its rows as they are fetched (a rendering) can make the rows of the
  // next Fetch ahead, on the writer's threads while they encode the rows fetched now.
  // PlanAhead(first, end) names the rows of the next Fetch and says in how many pieces they are
  // made; MakeAhead(piece) makes one piece on the calling thread alone, any pieces side by side
  // (and beside reads of the rows fetched now). A Fetch of exactly those rows once every piece
  // is made takes them as they are; any other Fetch makes its rows as ever. 0: nothing is made
  // ahead (rows at hand, or no memory for them), and no MakeAhead is called.
  [[nodiscard]] virtual int PlanAhead(std::int32_t /*first*/, std::int32_t /*end*/) { return 0; }
  virtual void MakeAhead(int /*piece*/) {}

 private:
  std::int32_t width_, height_;
  SampleFormat format_;
};

// The rows of a bitmap in memory, any row order; every row is readable at any time.
class BitmapRows final : public RowSource {
 public:
  explicit BitmapRows(const Bitmap& bitmap)
      : RowSource(bitmap.width, bitmap.height, bitmap.format), bitmap_(bitmap) {}
  [[nodiscard]] bool Fetch(std::int32_t first, std::int32_t end) override {
    return first >= 0 && first <= end && end <= bitmap_.height;
  }
  const std::uint8_t* Row(std::int32_t fromTop) const override {
    return bitmap_.MemoryRow(bitmap_.topDown ? fromTop : bitmap_.height - 1 - fromTop);
  }
  bool Opaque(int threads) override;
  const Bitmap* WholeBitmap() const override { return &bitmap_; }

 private:
  const Bitmap& bitmap_;
};

// Every row of `rows` in one new top-down bitmap of its format, for a writer that needs the
// whole picture at once; null (reason recorded) when the memory or a row cannot be had.
BitmapPtr GatherRows(RowSource& rows);

// What the writers ask of their rows before they touch any file: a size, a picture format and
// (for a bitmap) pixel memory that really holds every row its header declares.
bool IsWritableSource(const RowSource& rows);

// Row `fromTop` as width x 4 bytes B, G, R, A (alpha 255 without alpha), or as 3 bytes B, G, R.
void SourceRowTo32(const RowSource& rows, std::int32_t fromTop, std::uint8_t* out);
void SourceRowTo24(const RowSource& rows, std::int32_t fromTop, std::uint8_t* out);

// The rows of a source read one after another from the top, fetched a window of about
// `windowBytes` at a time (at least one row), for writers that take a row at a time.
class RowsInOrder {
 public:
  static constexpr std::size_t kWindowBytes = std::size_t{4} << 20;
  // Windows start at multiples of this many rows.
  static constexpr std::size_t kRowGroup = 16;
  explicit RowsInOrder(RowSource& rows, std::size_t windowBytes = kWindowBytes);
  // Row `fromTop`, never above the row asked for before (rows asked for one after another);
  // null when its rows cannot be had. Valid until a row of the next window is asked for.
  const std::uint8_t* Row(std::int32_t fromTop);

 private:
  RowSource& rows_;
  std::int32_t windowRows_;
  std::int32_t first_ = 0, end_ = 0;  // the rows fetched
};
