#include "RoundTrip.h"
#include "formats/Png.h"

static BitmapPtr Load(const std::string& path) {
  float dpi = 0;
  return LoadPng(path, &dpi);
}
static int Save(const std::string& path, const Bitmap& bitmap) { return SavePng(path, bitmap, 96.0f); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".png", Load, Save}, data, size);
}
