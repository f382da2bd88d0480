#include "MetadataRoundTrip.h"
#include "formats/Raw.h"
#include "formats/Tiff.h"

// RAW is read only: the developed picture goes back out as TIFF.
using RawRoundTrip = MetadataRoundTrip<LoadRaw, SaveTiff, kFileTypeTiff, 0>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".dng", RawRoundTrip::Load, RawRoundTrip::Save}, data, size);
}
