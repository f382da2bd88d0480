#pragma once
#include <cstdio>
#include <string>

#include "platform/Bitmap.h"

// The first image of a GIF as a 32-bit top-down bitmap; `*transparentColor` receives the
// file's transparent colour (0x00BBGGRR) or kNoColor. Null (and `*transparentColor`
// untouched) when the file cannot be read.
BitmapPtr LoadGif(const std::string& path, ColorRef* transparentColor);
// The same from a file opened for reading, read from where it stands; `path` names the file
// in a refusal's reason.
BitmapPtr DecodeGif(std::FILE* file, const std::string& path, ColorRef* transparentColor);
// One image with a global palette of at most 256 colours; `transparentColor` (or kNoColor)
// is marked transparent. False on failure, and the file at `path` is then as it was.
[[nodiscard]] bool SaveGif(const std::string& path, const Bitmap& bitmap, ColorRef transparentColor);
