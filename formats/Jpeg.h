#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// A 24-bit bottom-up bitmap and the file's resolution, or no bitmap.
LoadedPicture LoadJpeg(const std::string& path);
// Baseline JFIF (progressive when asked) at the options' quality and resolution. True on
// success; on failure the file at `path` is as it was.
[[nodiscard]] bool SaveJpeg(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
