/*
 * Round-trips each fuzz input as WebP, embedding the metadata read in the saved file.
 */
#include "MetadataRoundTrip.h"
#include "formats/Webp.h"

using WebpRoundTrip = MetadataRoundTrip<LoadWebp, SaveWebp, kFileTypeWebp, 0>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".webp", WebpRoundTrip::Load, WebpRoundTrip::Save}, data, size);
}
