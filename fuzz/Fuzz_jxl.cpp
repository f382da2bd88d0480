/*
 * Round-trips each fuzz input as JXL, embedding the metadata read in the saved file.
 */
#include "MetadataRoundTrip.h"
#include "formats/Jxl.h"

using JxlRoundTrip = MetadataRoundTrip<LoadJxl, SaveJxl, kFileTypeJxl, 0>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".jxl", JxlRoundTrip::Load, JxlRoundTrip::Save}, data, size);
}
