// The one road from a path to a picture, for every row of the format table: the file's bytes
// are read once, and the decoder, the metadata reader and a lossless writer's kept copy all
// take those same bytes. Where no lossless writer keeps them, the decoder may give the pages
// of pixel data back as it passes them.

#include <new>
#include <span>
#include <utility>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/Orientation.h"
#include "formats/detail/CmykColour.h"
#include "formats/detail/ExifLayout.h"
#include "platform/Diagnostics.h"
#include "platform/InputFile.h"

namespace {

// The metadata and the upright picture. Out of memory, the bitmap stays as decoded and only
// what it carries beside is lost.
void AddWhatTheFileCarries(const FileFormat& format, const PictureFile& file, LoadedPicture* picture) try {
  if (format.readMetadata != nullptr) picture->metadata = format.readMetadata(file.bytes);
  // A CMYK picture was converted to sRGB as it was read: its profile no longer describes it.
  if (IsCmykProfile(picture->metadata.icc)) picture->metadata.icc.clear();
  // Many cameras and phones state their resolution in EXIF alone, with no JFIF density or pHYs.
  if (picture->dpi == 0.0f && !picture->metadata.exif.empty()) picture->dpi = ExifResolutionDpi(picture->metadata.exif);
  switch (format.orientation) {
    case OrientationRule::None:
      break;
    case OrientationRule::FromExif:
      picture->bitmap = ApplyOrientation(std::move(picture->bitmap), picture->metadata.orientation);
      break;
    case OrientationRule::ByDecoder:
      picture->metadata.orientation = 1;
      break;
  }
} catch (const std::bad_alloc&) {
  picture->metadata = PictureMetadata{};
  AddNote("metadata dropped (out of memory)");
}

}  // namespace

LoadedPicture FileFormat::read(const std::string& path) const {
  FilePtr stream = OpenForReading(path);
  if (!stream) return {};
  std::vector<std::uint8_t> bytes;
  if (wholeFile) {
    bytes = ReadFileBytes(stream.get());
    if (bytes.empty()) return {};
  }
  const PictureFile file{path, stream.get(), bytes, lossless == nullptr ? std::span(bytes) : std::span<std::uint8_t>{}};
  LoadedPicture picture = decode(file);
  picture.shortRead = TakeShortRead();
  if (picture.bitmap) AddWhatTheFileCarries(*this, file, &picture);
  if (!picture.bitmap) {
    picture.dpi = 0.0f;
    picture.gifTransparent = kNoColor;
    return picture;
  }
  if (lossless != nullptr) picture.fileBytes = std::move(bytes);
  return picture;
}

PictureMetadata ReadMetadata(ImageFileType type, const std::string& path) {
  const FileFormat& format = FormatOf(type);
  if (format.readMetadata == nullptr || !format.wholeFile) return {};
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return format.readMetadata(bytes);
}
