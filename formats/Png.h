#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// A 24- or 32-bit bottom-up bitmap and the file's resolution, or no bitmap.
LoadedPicture LoadPng(const std::string& path);
// 8-bit RGB or RGBA. True on success; on failure the file at `path` is as it was.
[[nodiscard]] bool SavePng(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
