#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// A 24- or 32-bit bottom-up bitmap of the first image and the file's resolution, or no bitmap.
LoadedPicture LoadTiff(const std::string& path);
// 8-bit RGB or RGBA, LZW. True on success; on failure the file at `path` is as it was.
[[nodiscard]] bool SaveTiff(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
