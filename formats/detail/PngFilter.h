#pragma once
// The row filtering libpng applies by default to 8-bit truecolour rows, done by us so that
// rows can be filtered on several threads: each row gets the filter (None, Sub, Up, Average,
// Paeth) whose bytes, read as signed, have the smallest sum of magnitudes, the earlier filter
// winning a tie.

#include <cstddef>
#include <cstdint>

// The filters libpng tries on a picture of this size, as a mask of bits 1 << type: a single
// row has no row above to use, a single column no pixel to the left.
inline constexpr unsigned kAllPngFilters = 0x1F;
unsigned PngFiltersFor(std::uint32_t width, std::uint32_t height);

// Filters one row of `size` bytes against the row above it (`above`, all zeros for the first
// row), `pixelBytes` bytes to a pixel, choosing among `filters`. Writes the filter type and the `size` filtered bytes to
// `out` (size + 1 bytes). `scratch` holds size + 1 bytes of working room.
void FilterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t size, int pixelBytes,
                  unsigned filters, std::uint8_t* out, std::uint8_t* scratch);
