#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// The primary image of a HEIF or AVIF file (8 to 12 bits a sample, alpha) as a top-down 24- or
// 32-bit bitmap, turned as the file's own transforms say, with its EXIF, XMP and ICC profile.
// The EXIF orientation counts as applied: the file's transforms are what a viewer shows.
LoadedPicture LoadHeif(const std::string& path);
// HEIC (HEVC) and AVIF (AV1): 8 bits a sample, 4:2:0, alpha when the picture has any, at the
// options' quality (90 when none is given); EXIF, XMP and the ICC profile as the options carry.
[[nodiscard]] bool SaveHeic(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
[[nodiscard]] bool SaveAvif(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
