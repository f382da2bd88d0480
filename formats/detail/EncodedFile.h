#pragma once
// What the readers and writers of the formats whose libraries work on memory share: the file
// read once into memory, and encoded bytes written through an AtomicFile.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// Writes `bytes` as the file at `path`; on failure the file at `path` is as it was.
[[nodiscard]] bool WriteEncodedFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The rows of `rows` one after another from the top, each as `channels` (3 or 4) bytes a pixel
// in the order R, G, B(, A) when `rgb`, else B, G, R(, A), handed to `put(fromTop, row)`.
// False when a row cannot be had or `put` says so.
template <typename Put>
bool ForEachEncoderRow(RowSource& rows, bool rgb, int channels, Put put);
// The whole picture so, top row first; empty (reason recorded) when the memory or a row
// cannot be had. The encoders whose libraries take the whole picture at once use it.
std::vector<std::uint8_t> EncoderRows(RowSource& rows, bool rgb, int channels);
// One row of `width` 4-byte B, G, R, A pixels so.
void EncoderRow(const std::uint8_t* bgra, std::size_t width, bool rgb, int channels, std::uint8_t* out);

template <typename Put>
bool ForEachEncoderRow(RowSource& rows, bool rgb, int channels, Put put) {
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(rows.Width()) * 4);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rows.Width()) * static_cast<std::size_t>(channels));
  RowsInOrder source(rows);
  for (std::int32_t y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* in = source.Row(y);
    if (!in) return false;
    ConvertPixelsTo32(in, rows.Format(), scratch.size() / 4, scratch.data());
    EncoderRow(scratch.data(), scratch.size() / 4, rgb, channels, row.data());
    if (!put(y, row.data())) return false;
  }
  return true;
}

// An EXIF block as stored in a HEIF or JPEG XL file (a 4-byte offset to the TIFF header, then
// the bytes) or in a WebP chunk (sometimes after "Exif\0\0"), as the TIFF structure alone.
std::vector<std::uint8_t> TiffStructureOf(std::span<const std::uint8_t> block, bool offsetPrefix);
