#pragma once
// The exiv2 edits that make a picture's metadata true of the saved file.

#include <cstdint>

#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/Metadata.h"


// True for an IFD0 tag that describes how a TIFF stores its pixels.
bool IsImageStructureTag(std::uint16_t tag);
// Removes the IFD0 tags that describe how a TIFF stores its pixels (strips, samples,
// compression ...) and the blocks it carries as tags: they belong to the file, not the picture.
void RemoveImageStructureTags(Exiv2::ExifData& exif);
// Orientation 1, the pixel dimensions of the saved picture, the stored resolution, no thumbnail.
void CorrectExif(Exiv2::ExifData& exif, std::int32_t width, std::int32_t height, StoredResolution resolution);
void CorrectXmp(Exiv2::XmpData& xmp, std::int32_t width, std::int32_t height, StoredResolution resolution);
