#pragma once
#include <string>

#include "formats/Metadata.h"
#include "platform/Bitmap.h"

// A 24- or 32-bit bottom-up bitmap of the first image, upright as its Orientation tag says, and
// the file's resolution, or null.
BitmapPtr LoadTiff(const std::string& path, float* dpi);
// 8-bit RGB or RGBA, LZW. 1 on success; on failure the file at `path` is as it was.
// `metadata` (optional) is embedded as it is.
int SaveTiff(const std::string& path, const Bitmap& bitmap, float dpi, const SaveMetadata* metadata);
inline int SaveTiff(const std::string& path, const Bitmap& bitmap, float dpi) { return SaveTiff(path, bitmap, dpi, nullptr); }
