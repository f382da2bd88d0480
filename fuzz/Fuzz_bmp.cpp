/*
 * Round-trips each fuzz input as a BMP; the wrappers fit the reader and writer to FuzzFormat's
 * function pointers.
 */
#include "RoundTrip.h"
#include "formats/Bmp.h"

static BitmapPtr Load(const std::string& path) { return LoadBmp(path).bitmap; }
static int Save(const std::string& path, const Bitmap& bitmap) { return SaveBitmap(SaveBmp, path, bitmap, {.dpi = 72.0f}); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".bmp", Load, Save}, data, size);
}
