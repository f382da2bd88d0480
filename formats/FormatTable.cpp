#include "formats/FormatTable.h"

#include <cctype>

#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "gif/Gif.h"

namespace {

// The GIF codec keeps its own interface; these fit it to the table's.
LoadedPicture LoadGifPicture(const std::string& path) {
  LoadedPicture picture;
  picture.bitmap = LoadGif(path, &picture.gifTransparent);
  picture.shortRead = TakeShortRead();
  return picture;
}

bool SaveGifPicture(const std::string& path, const Bitmap& bitmap, const SaveOptions& options) {
  return SaveGif(path, bitmap, options.gifTransparent);
}

constexpr std::string_view kBmpExtensions[] = {".bmp"};
constexpr std::string_view kGifExtensions[] = {".gif"};
constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg", ".jpe", ".jfif"};
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};

constexpr FileFormat kFormats[] = {
    {.type = kFileTypeBmp,
     .name = "BMP",
     .extensions = kBmpExtensions,
     .read = LoadBmp,
     .write = SaveBmp,
     .filterText = StringId::BmpFilter,
     .filterPatterns = StringId::BmpFilterPatterns,
     .opaque = false,
     .palette = false},
    {.type = kFileTypeGif,
     .name = "GIF",
     .extensions = kGifExtensions,
     .read = LoadGifPicture,
     .write = SaveGifPicture,
     .filterText = StringId::GifFilter,
     .filterPatterns = StringId::GifFilterPatterns,
     .opaque = false,
     .palette = true},
    {.type = kFileTypeJpeg,
     .name = "JPEG",
     .extensions = kJpegExtensions,
     .read = LoadJpeg,
     .write = SaveJpeg,
     .filterText = StringId::JpegFilter,
     .filterPatterns = StringId::JpegFilterPatterns,
     .opaque = true,
     .palette = false},
    {.type = kFileTypePng,
     .name = "PNG",
     .extensions = kPngExtensions,
     .read = LoadPng,
     .write = SavePng,
     .filterText = StringId::PngFilter,
     .filterPatterns = StringId::PngFilterPatterns,
     .opaque = false,
     .palette = false},
    {.type = kFileTypeTiff,
     .name = "TIFF",
     .extensions = kTiffExtensions,
     .read = LoadTiff,
     .write = SaveTiff,
     .filterText = StringId::TiffFilter,
     .filterPatterns = StringId::TiffFilterPatterns,
     .opaque = false,
     .palette = false},
};

constexpr bool RowsFollowTheTypes() {
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (static_cast<std::size_t>(kFormats[i].type) != i) return false;
  }
  return true;
}
static_assert(RowsFollowTheTypes(), "FormatOf indexes the table by type");

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::span<const FileFormat> FileFormats() { return kFormats; }

const FileFormat& FormatOf(ImageFileType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kFormats) ? kFormats[index] : kFormats[kFileTypeBmp];
}

std::optional<ImageFileType> FileTypeOfExtension(std::string_view extension) {
  for (const FileFormat& format : kFormats) {
    for (std::string_view name : format.extensions) {
      if (EqualsIgnoringCase(extension, name)) return format.type;
    }
  }
  return std::nullopt;
}

ImageFileType FileTypeFromPath(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos) return kFileTypeBmp;
  return FileTypeOfExtension(path.substr(dot)).value_or(kFileTypeBmp);
}

std::string ExtensionList(std::string_view prefix) {
  std::string list;
  for (const FileFormat& format : kFormats) {
    for (std::string_view name : format.extensions) {
      if (!list.empty()) list += ' ';
      list += prefix;
      list += name.substr(1);
    }
  }
  return list;
}
