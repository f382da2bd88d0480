#include "RoundTrip.h"
#include "formats/Tiff.h"

static BitmapPtr Load(const std::string& path) { return LoadTiff(path).bitmap; }
static int Save(const std::string& path, const Bitmap& bitmap) { return SaveTiff(path, bitmap, {.dpi = 150.0f}); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".tif", Load, Save}, data, size);
}
