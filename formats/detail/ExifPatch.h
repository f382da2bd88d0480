#pragma once
// An EXIF block made true of the saved picture by changing its values where they lie, so that
// every offset in it (the maker note's among them) stays valid.

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/detail/MetadataTags.h"

// Makes the new thumbnail (a baseline JPEG); empty when it cannot be made.
using ThumbnailMaker = std::function<std::vector<std::uint8_t>()>;

// Sets Orientation 1, the saved pixel dimensions and, where the source has them, the stored
// resolution. A thumbnail that is the last data of the block is replaced by a new one while
// the block stays within `maxSize` bytes; any other IFD1 is unlinked, with a note. False (the
// block unchanged) when the structure cannot be walked or a value does not fit its place.
bool PatchExifInPlace(std::vector<std::uint8_t>* exif, std::int32_t width, std::int32_t height,
                      StoredResolution resolution, const ThumbnailMaker& makeThumbnail, std::size_t maxSize);
