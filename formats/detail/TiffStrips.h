#pragma once
// The one-row LZW strips of a TIFF compressed on several threads. Each band of rows is
// written by libtiff's own encoder into a TIFF held in memory, so every strip has exactly the
// bytes the library's scanline writer gives it; the caller copies them into the real file
// with TIFFWriteRawStrip, in order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <tiffio.h>

#include "formats/RowSource.h"
#include "formats/detail/RgbRows.h"

// The tags that decide how the strips are coded: RGB(A) or grey (+ alpha) of 8 or 16 bits as
// `layout` says, one row a strip, LZW (with the horizontal predictor at 16 bits). The file and
// every band set exactly these, so that the bands' strips are valid in the file.
bool SetStripCodingTags(TIFF* tif, std::uint32_t width, std::uint32_t rows, const FileRowLayout& layout);

struct TiffStripBand {
  std::vector<std::uint8_t> file;  // the in-memory TIFF
  std::vector<std::uint64_t> offsets, sizes;  // of each row's strip within `file`
};

// Compresses the strips of `rows` (in `layout`, native byte order, top row first) in bands on
// `threads` threads and hands every band to `write` in order with the picture row of its first
// strip, on one thread at a time, while later bands are compressed. False when memory, the rows,
// the library or a write failed.
bool CompressTiffStrips(RowSource& rows, const FileRowLayout& layout, int threads,
                        const std::function<bool(const TiffStripBand& band, std::uint32_t firstRow)>& write);
