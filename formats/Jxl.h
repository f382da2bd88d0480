#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// A JPEG XL file (the first frame of an animation) as a top-down 24- or 32-bit bitmap, turned
// as its codestream's orientation says, with its Exif and XMP boxes and its colour profile.
LoadedPicture LoadJxl(const std::string& path);
// Lossless when the options say the source was lossless, else at the distance the options'
// quality gives (90, distance 1, when none is given); boxes and profile as the options carry.
[[nodiscard]] bool SaveJxl(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
