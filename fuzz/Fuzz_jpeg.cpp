/*
 * Fuzzes the JPEG reader and writer, metadata included, through the shared round trip, saving at
 * 300 dpi.
 */
#include "MetadataRoundTrip.h"
#include "formats/Jpeg.h"

// The metadata step runs too.
using JpegRoundTrip = MetadataRoundTrip<LoadJpeg, SaveJpeg, kFileTypeJpeg, 300>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".jpg", JpegRoundTrip::Load, JpegRoundTrip::Save}, data, size);
}
