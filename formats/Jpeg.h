#pragma once
#include <string>

#include "formats/Metadata.h"
#include "platform/Bitmap.h"

// A 24-bit bottom-up bitmap and the file's resolution, or null.
BitmapPtr LoadJpeg(const std::string& path, float* dpi);
// Baseline JFIF (progressive when asked) at `quality`. 1 on success; on failure the file at
// `path` is as it was. `metadata` (optional) is embedded as it is.
int SaveJpeg(const std::string& path, const Bitmap& bitmap, int quality, int progressive, float dpi,
             const SaveMetadata* metadata);
inline int SaveJpeg(const std::string& path, const Bitmap& bitmap, int quality, int progressive, float dpi) {
  return SaveJpeg(path, bitmap, quality, progressive, dpi, nullptr);
}
