#pragma once
#include <span>
#include <string>

#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// A WebP file's bytes (lossy or lossless, still or the first frame of an animation) as a
// top-down kBgr8 or kBgra8 bitmap; the EXIF orientation is applied after it.
LoadedPicture DecodeWebp(const PictureFile& file);
// A RIFF file of the WEBP form.
bool StartsLikeWebp(std::span<const std::uint8_t> head);
// Its EXIF, XMP and ICC chunks.
PictureMetadata ReadWebpMetadata(std::span<const std::uint8_t> bytes);
inline LoadedPicture LoadWebp(const std::string& path) { return FormatOf(kFileTypeWebp).read(path); }
// Lossless when the options say the source was lossless, else lossy at the options' quality
// (90 when none is given); EXIF, XMP and ICC chunks as the options carry them.
[[nodiscard]] bool SaveWebp(const std::string& path, RowSource& rows, const SaveOptions& options);
