#pragma once
// What the readers and writers of the formats whose libraries work on memory share: the file
// read once into memory, and encoded bytes written through an AtomicFile.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

// Writes `bytes` as the file at `path`; on failure the file at `path` is as it was.
[[nodiscard]] bool WriteEncodedFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The picture's row `fromTop` (0 = top) as `channels` (3 or 4) bytes a pixel in the order
// R, G, B(, A) when `rgb`, else B, G, R(, A), into `out`; `scratch` holds width x 4 bytes.
void EncoderRow(const Bitmap& bitmap, std::int32_t fromTop, bool rgb, int channels, std::uint8_t* scratch,
                std::uint8_t* out);
// The whole picture so, top row first; empty (reason recorded) when the memory cannot be had.
std::vector<std::uint8_t> EncoderRows(const Bitmap& bitmap, bool rgb, int channels);

// True when any pixel of a bitmap with alpha is not fully opaque; false for other formats.
bool HasTransparency(const Bitmap& bitmap);

// An EXIF block as stored in a HEIF or JPEG XL file (a 4-byte offset to the TIFF header, then
// the bytes) or in a WebP chunk (sometimes after "Exif\0\0"), as the TIFF structure alone.
std::vector<std::uint8_t> TiffStructureOf(std::span<const std::uint8_t> block, bool offsetPrefix);
