#pragma once
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// A JPEG XL file's bytes (the first frame of an animation) as a top-down kBgr8 or kBgra8
// bitmap, turned as its codestream's orientation says.
LoadedPicture DecodeJxl(const PictureFile& file);
// A bare JPEG XL codestream or the container that holds one.
bool StartsLikeJxl(std::span<const std::uint8_t> head);
// Its Exif and XMP boxes and the colour profile of the decoded pixels.
PictureMetadata ReadJxlMetadata(std::span<const std::uint8_t> bytes);
inline LoadedPicture LoadJxl(const std::string& path) { return FormatOf(kFileTypeJxl).read(path); }
// Lossless when the options say the source was lossless, else at the distance the options'
// quality gives (90, distance 1, when none is given); boxes and profile as the options carry.
[[nodiscard]] bool SaveJxl(const std::string& path, RowSource& rows, const SaveOptions& options);
