#pragma once
// The one way rows of a picture are cut into bands: for the threads of a pixel loop, for a
// rendering made a band at a time, for the rows handed to an encoder.

#include <cstdint>

struct RowBands {
  std::int32_t rows = 0;
  std::int32_t rowsPerBand = 1;

  int Count() const { return rows <= 0 ? 0 : static_cast<int>((std::int64_t{rows} + rowsPerBand - 1) / rowsPerBand); }
  std::int32_t First(int band) const { return static_cast<std::int32_t>(std::int64_t{band} * rowsPerBand); }
  std::int32_t Size(int band) const {
    const std::int32_t first = First(band);
    return rows - first < rowsPerBand ? rows - first : rowsPerBand;
  }
};

// `rows` rows of `rowPixels` pixels each, in bands of `bandPixels` pixels rounded up to whole
// rows (at least one row, at most all). With `parts`, the bands are made larger where that
// still leaves `parts` of them: bands of at least `bandPixels`, as many as `parts` at most.
RowBands SplitRows(std::int32_t rows, std::int64_t rowPixels, std::int64_t bandPixels, int parts = 0);
