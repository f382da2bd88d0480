#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// The first image of a TIFF's bytes, upright by its own Orientation tag, as kBgr8 or kBgra8,
// bottom-up, and the file's resolution, or no bitmap.
LoadedPicture DecodeTiff(const PictureFile& file);
inline LoadedPicture LoadTiff(const std::string& path) { return FormatOf(kFileTypeTiff).read(path); }
// The resolution as the writer's rational tags give it back through EXIF.
StoredResolution TiffStoredResolution(float dpi);
// 8-bit RGB or RGBA, LZW. True on success; on failure the file at `path` is as it was.
[[nodiscard]] bool SaveTiff(const std::string& path, RowSource& rows, const SaveOptions& options);
// True when the file's first bytes are this format's signature.
bool StartsLikeTiff(std::span<const std::uint8_t> head);
