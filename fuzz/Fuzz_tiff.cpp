#include "RoundTrip.h"
#include "formats/Tiff.h"

static BitmapPtr Load(const std::string& path) {
  float dpi = 0;
  return LoadTiff(path, &dpi);
}
static int Save(const std::string& path, const Bitmap& bitmap) { return SaveTiff(path, bitmap, 150.0f); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".tif", Load, Save}, data, size);
}
