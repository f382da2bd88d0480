#include "RoundTrip.h"
#include "gif/Gif.h"

static ColorRef gTransparent = kNoColor;

static BitmapPtr Load(const std::string& path) {
  gTransparent = kNoColor;
  return LoadGif(path, &gTransparent);
}
// Saved with the transparent colour the file had, as the save flow would after opening it.
static int Save(const std::string& path, const Bitmap& bitmap) { return SaveGif(path, bitmap, gTransparent); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".gif", Load, Save}, data, size);
}
