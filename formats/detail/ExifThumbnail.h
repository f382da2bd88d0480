#pragma once
// The small picture an EXIF block carries, made again from the saved picture.

#include <cstdint>
#include <vector>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// About 160 pixels on the long side.
inline constexpr std::int32_t kThumbnailSide = 160;

// A baseline JPEG of `picture` shrunk to fit kThumbnailSide, laid over `backdrop` (white for
// kNoColor); empty when it cannot be made.
std::vector<std::uint8_t> MakeExifThumbnail(RowSource& picture, ColorRef backdrop);
