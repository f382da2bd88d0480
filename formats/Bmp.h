#pragma once
#include <string>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

// Reads a BMP file in its own depth and row order, with its resolution (0 when the file has
// none). No bitmap when the file cannot be read or is not a BMP this reader accepts.
LoadedPicture LoadBmp(const std::string& path);
// Writes any bitmap as an uncompressed bottom-up BMP in its own depth, at `options.dpi`. True
// on success; on failure the file at `path` is as it was.
[[nodiscard]] bool SaveBmp(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);
