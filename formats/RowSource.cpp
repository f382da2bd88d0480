/*
 * Hands picture rows to writers from any RowSource. RowsInOrder keeps one fetched window and
 * fetches the next when a row outside it is asked for; GatherRows drains a whole source through it
 * into one bitmap. The row converters fetch nothing themselves, so their row must already lie in
 * the rows fetched last.
 */
#include "formats/RowSource.h"

#include <algorithm>

#include <cstring>

#include "imaging/BitmapOps.h"
#include "platform/Diagnostics.h"

bool BitmapRows::Opaque(int threads) { return IsFullyOpaque(bitmap_, threads); }

bool IsWritableSource(const RowSource& rows) {
  if (const Bitmap* whole = rows.WholeBitmap()) return HasAllRows(*whole);
  return rows.Width() > 0 && rows.Height() > 0 && IsPictureFormat(rows.Format());
}

void SourceRowTo32(const RowSource& rows, std::int32_t fromTop, std::uint8_t* out) {
  ConvertPixelsTo32(rows.Row(fromTop), rows.Format(), static_cast<std::size_t>(rows.Width()), out);
}

void SourceRowTo24(const RowSource& rows, std::int32_t fromTop, std::uint8_t* out) {
  ConvertPixelsTo24(rows.Row(fromTop), rows.Format(), static_cast<std::size_t>(rows.Width()), out);
}

RowsInOrder::RowsInOrder(RowSource& rows, std::size_t windowBytes) : rows_(rows) {
  const std::size_t rowBytes = static_cast<std::size_t>(rows.Width()) * rows.Format().BytesPerPixel();
  // Rows 4000 pixels wide at 3 bytes a pixel take 12000 bytes: 4 MiB holds 349, cut below to 21
  // groups, or 336 rows. A width of 0 would otherwise divide by zero.
  const std::size_t count = rowBytes == 0 ? 1 : windowBytes / rowBytes;
  // Whole groups of kRowGroup rows, so that a writer handing such a group on at once (JPEG's
  // block rows) never holds rows of two windows.
  const std::size_t grouped = std::max<std::size_t>(count / kRowGroup, 1) * kRowGroup;
  windowRows_ = static_cast<std::int32_t>(std::min<std::size_t>(grouped, static_cast<std::size_t>(std::max(rows.Height(), 1))));
}

const std::uint8_t* RowsInOrder::Row(std::int32_t fromTop) {
  if (fromTop < first_ || fromTop >= end_) {
    const std::int32_t end = fromTop + std::min(windowRows_, rows_.Height() - fromTop);
    // A failed fetch leaves the old bounds, so asking for this row again fetches again.
    if (!rows_.Fetch(fromTop, end)) return nullptr;
    first_ = fromTop;
    end_ = end;
  }
  return rows_.Row(fromTop);
}

BitmapPtr GatherRows(RowSource& rows) {
  BitmapPtr out = CreateBitmap(rows.Width(), rows.Height(), rows.Format(), PixelBuffer::Init::Uninitialized, true);
  if (!out) {
    SetFailureReason("out of memory");
    return nullptr;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(rows.Width()) * rows.Format().BytesPerPixel();
  RowsInOrder source(rows);
  for (std::int32_t y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* row = source.Row(y);
    if (!row) return nullptr;
    // Only the pixels are copied, as row padding may differ between source and bitmap.
    std::memcpy(out->MemoryRow(y), row, rowBytes);
  }
  return out;
}
