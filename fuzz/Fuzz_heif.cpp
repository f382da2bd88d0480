#include "MetadataRoundTrip.h"
#include "formats/Heif.h"
#include "formats/Webp.h"

// The picture goes back out through the lossless WebP writer: an HEVC or AV1 encode of every
// input would take most of the run, and it is the reader that meets hostile bytes.
using HeifRoundTrip = MetadataRoundTrip<LoadHeif, SaveWebp, kFileTypeWebp, 0>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".heic", HeifRoundTrip::Load, HeifRoundTrip::Save}, data, size);
}
