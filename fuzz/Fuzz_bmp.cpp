#include "RoundTrip.h"
#include "formats/Bmp.h"

static BitmapPtr Load(const std::string& path) {
  float dpi = 0;
  return LoadBmp(path, &dpi);
}
static int Save(const std::string& path, const Bitmap& bitmap) { return SaveBmp(path, bitmap, 72.0f); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".bmp", Load, Save}, data, size);
}
