#pragma once
#include <string>

#include "formats/Metadata.h"
#include "platform/Bitmap.h"

// A 24- or 32-bit bottom-up bitmap and the file's resolution, or null.
BitmapPtr LoadPng(const std::string& path, float* dpi);
// 8-bit RGB or RGBA. 1 on success; on failure the file at `path` is as it was.
// `metadata` (optional) is embedded as it is.
int SavePng(const std::string& path, const Bitmap& bitmap, float dpi, const SaveMetadata* metadata);
inline int SavePng(const std::string& path, const Bitmap& bitmap, float dpi) { return SavePng(path, bitmap, dpi, nullptr); }
