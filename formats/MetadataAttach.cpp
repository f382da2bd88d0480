#include <new>
#include <utility>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/Orientation.h"
#include "platform/Diagnostics.h"

namespace {

void AttachMetadata(ImageFileType type, const std::string& path, LoadedPicture* picture) try {
  if (type == kFileTypeJpeg) {
    picture->fileBytes = ReadFileBytes(path);
    picture->metadata = ReadJpegMetadata(picture->fileBytes.data(), picture->fileBytes.size());
  } else {
    picture->metadata = ReadMetadata(type, path);
  }
  // The TIFF reader turns the picture by its own tag.
  if (type == kFileTypeJpeg || type == kFileTypePng)
    picture->bitmap = ApplyOrientation(std::move(picture->bitmap), picture->metadata.orientation);
} catch (const std::bad_alloc&) {
  // The bitmap stays as read; only what it carries beside is lost.
  picture->metadata = PictureMetadata{};
  picture->fileBytes.clear();
  AddNote("metadata dropped (out of memory)");
}

}  // namespace

LoadedPicture LoadWithMetadata(ImageFileType type, const std::string& path, BitmapFileReader read) {
  LoadedPicture picture;
  picture.bitmap = read(path, &picture.dpi);
  picture.shortRead = TakeShortRead();
  if (picture.bitmap) AttachMetadata(type, path, &picture);
  if (!picture.bitmap) picture.dpi = 0.0f;
  return picture;
}
