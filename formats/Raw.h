#pragma once
#include <span>
#include <string>

#include "formats/FormatTable.h"

// A camera RAW file's bytes developed by libraw (the camera's white balance, sRGB, 16 bits a
// sample, narrowed once for the picture) as a top-down kBgr8 bitmap, turned as the camera
// recorded. Read only: there is no RAW writer.
LoadedPicture DecodeRaw(const PictureFile& file);
// The signatures of the RAW kinds that are not plain TIFF files: Canon's CR2 (a TIFF marked
// "CR") and CR3, Fujifilm's RAF, Olympus's ORF and Panasonic's RW2. DNG, NEF, ARW and PEF are
// TIFF files, RAW by their name alone.
bool StartsLikeRaw(std::span<const std::uint8_t> head);
// The EXIF, XMP and IPTC exiv2 finds in the file.
PictureMetadata ReadRawMetadata(std::span<const std::uint8_t> bytes);
inline LoadedPicture LoadRaw(const std::string& path) { return FormatOf(kFileTypeRaw).read(path); }
