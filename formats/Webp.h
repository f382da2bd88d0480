#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// A WebP file (lossy or lossless, still or the first frame of an animation) as a top-down
// 24- or 32-bit bitmap, with its EXIF, XMP and ICC chunks; the rows are turned upright as the
// EXIF orientation says.
LoadedPicture LoadWebp(const std::string& path);
// Lossless when the options say the source was lossless, else lossy at the options' quality
// (90 when none is given); EXIF, XMP and ICC chunks as the options carry them.
[[nodiscard]] bool SaveWebp(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
