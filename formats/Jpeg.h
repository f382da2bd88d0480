#pragma once
#include <string>

#include "platform/Bitmap.h"

// A 24-bit bottom-up bitmap and the file's resolution, or null.
BitmapPtr LoadJpeg(const std::string& path, float* dpi);
// Baseline JFIF (progressive when asked) at `quality`. 1 on success; on failure the file at
// `path` is as it was.
int SaveJpeg(const std::string& path, const Bitmap& bitmap, int quality, int progressive, float dpi);
