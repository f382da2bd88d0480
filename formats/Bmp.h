#pragma once
#include <string>

#include "platform/Bitmap.h"

// Reads a BMP file in its own depth and row order; writes `*dpi` (0 when the file has no
// resolution). Null when the file cannot be read or is not a BMP this reader accepts.
BitmapPtr LoadBmp(const std::string& path, float* dpi);
// Writes any bitmap as an uncompressed bottom-up BMP in its own depth. Non-zero on success;
// on failure the file at `path` is as it was.
int SaveBmp(const std::string& path, const Bitmap& bitmap, float dpi);
