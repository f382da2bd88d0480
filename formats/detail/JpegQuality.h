#pragma once
// What a JPEG's own headers say of how it was coded: the quality its quantisation tables stand
// for, and its chroma sampling.

#include <cstdint>
#include <cstddef>

#include "formats/FormatTable.h"

// The coding of the JPEG held in `data`; quality 0 when its headers cannot be read.
JpegCoding ReadJpegCoding(const std::uint8_t* data, std::size_t size);
