#include "RoundTrip.h"
#include "formats/Jpeg.h"
#include "platform/Diagnostics.h"

#include <utility>

// The metadata step runs too: read (and the orientation applied) with the picture, corrected
// and embedded with the save.
static PictureMetadata kept;

static BitmapPtr Load(const std::string& path) {
  LoadedPicture picture = LoadJpeg(path);
  kept = std::move(picture.metadata);
  (void)TakeNotes();
  return std::move(picture.bitmap);
}
static int Save(const std::string& path, const Bitmap& bitmap) {
  SaveOptions options{.dpi = 300.0f};
  const SaveMetadata blocks = PrepareSaveMetadata(kept, kFileTypeJpeg, bitmap.width, bitmap.height, options.dpi, {});
  options.metadata = &blocks;
  const bool saved = SaveJpeg(path, bitmap, options);
  (void)TakeNotes();
  return saved;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".jpg", Load, Save}, data, size);
}
