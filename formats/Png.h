#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// The rows of a PNG's bytes as kBgr8 or kBgra8, bottom-up, and the file's resolution, or no
// bitmap.
LoadedPicture DecodePng(const PictureFile& file);
inline LoadedPicture LoadPng(const std::string& path) { return FormatOf(kFileTypePng).read(path); }
// The resolution as the pHYs chunk stores it: whole pixels per metre.
StoredResolution PngStoredResolution(float dpi);
// 8-bit RGB or RGBA. True on success; on failure the file at `path` is as it was.
[[nodiscard]] bool SavePng(const std::string& path, RowSource& rows, const SaveOptions& options);
// True when the file's first bytes are this format's signature.
bool StartsLikePng(std::span<const std::uint8_t> head);
