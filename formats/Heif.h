#pragma once
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// The primary image of a HEIF or AVIF file's bytes (8 to 12 bits a sample, alpha) as a top-down
// kBgr8 or kBgra8 bitmap, turned as the file's own transforms say: the EXIF orientation then
// counts as applied, since the transforms are what a viewer shows.
LoadedPicture DecodeHeif(const PictureFile& file);
// An ISO media file whose major brand is one of HEIF's (HEVC or any coding) or AVIF's.
bool StartsLikeHeif(std::span<const std::uint8_t> head);
bool StartsLikeAvif(std::span<const std::uint8_t> head);
// The primary image's EXIF, XMP and ICC profile.
PictureMetadata ReadHeifMetadata(std::span<const std::uint8_t> bytes);
inline LoadedPicture LoadHeif(const std::string& path) { return FormatOf(kFileTypeHeif).read(path); }
// HEIC (HEVC) and AVIF (AV1): 8 bits a sample, 4:2:0, alpha when the picture has any, at the
// options' quality (90 when none is given); EXIF, XMP and the ICC profile as the options carry.
[[nodiscard]] bool SaveHeic(const std::string& path, RowSource& rows, const SaveOptions& options);
[[nodiscard]] bool SaveAvif(const std::string& path, RowSource& rows, const SaveOptions& options);
