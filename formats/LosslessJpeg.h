#pragma once
// Quarter turns and mirrors of a JPEG without decoding it: the coefficients are moved, so the
// picture keeps every bit of its quality and about its size.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"

// A LosslessWriter (formats/FormatTable.h): writes `source` (the bytes of a JPEG file) transformed as EXIF `orientation` says (1..8; 1
// copies it), with the JFIF density for `dpi` and the prepared metadata blocks in place of all
// of the source's application markers. A progressive source stays progressive.
LosslessResult SaveJpegLossless(const std::string& path, const std::vector<std::uint8_t>& source, int orientation,
                                float dpi, const SaveMetadata* blocks);

// The marker segments for the prepared blocks, as a JPEG writer would put them after SOI.
std::vector<std::uint8_t> JpegMetadataSegments(const SaveMetadata& blocks);
