#include "RoundTrip.h"
#include "formats/Jpeg.h"

static BitmapPtr Load(const std::string& path) { return LoadJpeg(path).bitmap; }
static int Save(const std::string& path, const Bitmap& bitmap) { return SaveJpeg(path, bitmap, {.dpi = 300.0f}); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".jpg", Load, Save}, data, size);
}
