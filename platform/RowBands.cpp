/*
 * Computes a band height by rounding up, then keeps it between one row and all rows.
 */
#include "platform/RowBands.h"

#include <algorithm>

RowBands SplitRows(std::int32_t rows, std::int64_t rowPixels, std::int64_t bandPixels, int parts) {
  RowBands bands;
  bands.rows = std::max<std::int32_t>(rows, 0);
  const std::int64_t width = std::max<std::int64_t>(rowPixels, 1);
  std::int64_t perBand = (bandPixels + width - 1) / width;
  // For 100 rows and 4 parts, a 4-row band grows to 25.
  if (parts > 0) perBand = std::max<std::int64_t>(perBand, (std::int64_t{bands.rows} + parts - 1) / parts);
  perBand = std::clamp<std::int64_t>(perBand, 1, std::max<std::int32_t>(bands.rows, 1));
  bands.rowsPerBand = static_cast<std::int32_t>(perBand);
  return bands;
}
