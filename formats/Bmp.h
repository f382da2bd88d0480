#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// A BMP file's picture in its own row order, with its resolution (0 when the file has none):
// 24 and 32 bits as they are, the other layouts as B, G, R (platform/BmpLayout.h). No bitmap
// when the bytes are not a BMP this reader accepts.
LoadedPicture DecodeBmp(const PictureFile& file);
inline LoadedPicture LoadBmp(const std::string& path) { return FormatOf(kFileTypeBmp).read(path); }
// Writes the picture as an uncompressed bottom-up BMP of 24 bits (kBgr8) or 32 bits (kBgra8),
// at `options.dpi`. True on success; on failure the file at `path` is as it was.
[[nodiscard]] bool SaveBmp(const std::string& path, RowSource& rows, const SaveOptions& options);
// True when the file's first bytes are this format's signature.
bool StartsLikeBmp(std::span<const std::uint8_t> head);
