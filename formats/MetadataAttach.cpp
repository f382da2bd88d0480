#include <utility>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/Orientation.h"

void AttachMetadata(ImageFileType type, const std::string& path, LoadedPicture* picture) {
  if (type == kFileTypeJpeg) {
    picture->fileBytes = ReadFileBytes(path);
    picture->metadata = ReadJpegMetadata(picture->fileBytes.data(), picture->fileBytes.size());
  } else {
    picture->metadata = ReadMetadata(type, path);
  }
  // The TIFF reader turns the picture by its own tag.
  if (type == kFileTypeJpeg || type == kFileTypePng)
    picture->bitmap = ApplyOrientation(std::move(picture->bitmap), picture->metadata.orientation);
}
