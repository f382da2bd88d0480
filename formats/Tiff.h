#pragma once
#include <string>

#include "platform/Bitmap.h"

// A 24- or 32-bit bottom-up bitmap of the first image and the file's resolution, or null.
BitmapPtr LoadTiff(const std::string& path, float* dpi);
// 8-bit RGB or RGBA, LZW. 1 on success; on failure the file at `path` is as it was.
int SaveTiff(const std::string& path, const Bitmap& bitmap, float dpi);
