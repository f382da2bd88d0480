#pragma once
// A single-scan JPEG whose restart markers cut it into whole rows of blocks is decoded in bands
// on several threads: each band is a file of its own, made of the file's header with the band's
// height and the band's restart intervals renumbered from 0, and decoded by a decompressor of
// its own. The DC prediction starts afresh at every restart, so a band's blocks are those of
// the whole file; the chroma upsampling of a row reads the rows of blocks beside it, so each
// band is decoded with the row of intervals above and below it as well, whose rows are dropped.
// Any warning or error of any band gives up, and the caller decodes the file as one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>

#include "formats/detail/JpegScans.h"

// The bands a file of this header (read up to its scan) would be cut into on `threads`
// threads; 0 or 1 when the file is not to be decoded in bands (no restarts, several scans,
// intervals not ending on rows of blocks, too small to be worth it).
int JpegBandCount(const jpeg_decompress_struct& header, const JpegRestartLayout& layout, int threads);

// Decodes the file into `pixels` (the header's output size, B, G, R, the top row at the last
// of the rows `stride` bytes apart) in `bands` bands on `threads` threads. False when a band
// could not be decoded without a warning; the pixels are then partly written.
bool DecodeJpegBands(std::span<const std::uint8_t> bytes, const jpeg_decompress_struct& header,
                     const JpegRestartLayout& layout, int bands, int threads, std::uint8_t* pixels,
                     std::size_t stride);
