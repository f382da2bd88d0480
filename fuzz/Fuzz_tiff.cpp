/*
 * Fuzzes the TIFF reader and writer, metadata included, through the shared round trip, saving at
 * 150 dpi.
 */
#include "MetadataRoundTrip.h"
#include "formats/Tiff.h"

// The metadata step runs too.
using TiffRoundTrip = MetadataRoundTrip<LoadTiff, SaveTiff, kFileTypeTiff, 150>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".tif", TiffRoundTrip::Load, TiffRoundTrip::Save}, data, size);
}
