#pragma once
// The one-row LZW strips of a TIFF compressed on several threads. Each band of rows is
// written by libtiff's own encoder into a TIFF held in memory, so every strip has exactly the
// bytes the library's scanline writer gives it; the caller copies them into the real file
// with TIFFWriteRawStrip, in order.

#include <cstddef>
#include <cstdint>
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

class TiffStripCompressor {
 public:
  // Rows of `rows` in `layout` (native byte order), top row first.
  TiffStripCompressor(RowSource& rows, const FileRowLayout& layout, int threads);

  bool Done() const { return nextRow_ >= rows_.Height(); }
  // Compresses the next bands side by side. False when memory, the rows or the library failed.
  bool CompressNext();
  // The bands just compressed, in order, and the picture row of the first one's first strip.
  const std::vector<TiffStripBand>& Bands() const { return bands_; }
  std::size_t BandCount() const { return bandCount_; }
  std::int32_t FirstRow() const { return firstRow_; }

 private:
  bool CompressBand(std::int32_t begin, std::int32_t end, TiffStripBand* band) const;

  RowSource& rows_;
  std::int32_t roundBands_;  // bands compressed side by side
  FileRowLayout layout_;
  int threads_;
  std::int32_t rowsPerBand_;
  std::int32_t nextRow_ = 0;
  std::int32_t firstRow_ = 0;
  std::vector<TiffStripBand> bands_;
  std::size_t bandCount_ = 0;
};
