#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// The stored rows of a JPEG's bytes as kBgr8, bottom-up, and the file's resolution, or no
// bitmap.
LoadedPicture DecodeJpeg(const PictureFile& file);
inline LoadedPicture LoadJpeg(const std::string& path) { return FormatOf(kFileTypeJpeg).read(path); }
// The resolution as the JFIF density stores it: whole dots per inch.
StoredResolution JpegStoredResolution(float dpi);
// Baseline JFIF (progressive when asked) at the options' quality and resolution. True on
// success; on failure the file at `path` is as it was.
[[nodiscard]] bool SaveJpeg(const std::string& path, RowSource& rows, const SaveOptions& options);
// True when the file's first bytes are this format's signature.
bool StartsLikeJpeg(std::span<const std::uint8_t> head);
