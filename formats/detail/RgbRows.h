#pragma once
// Picture rows in the byte order PNG and TIFF files keep: R, G, B, and A when asked; or grey,
// and 16-bit samples, in the layout a writer chose.

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

// `count` pixels of four bytes with the first and third swapped: B, G, R, A to R, G, B, A and
// back. `in` and `out` do not overlap.
void SwapRedAndBlue32(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// `width` pixels of `format` at `in` as width x 3 bytes R, G, B, or with `alpha` width x 4
// bytes R, G, B, A (a format without alpha gives 255).
void RgbRow(const std::uint8_t* in, SampleFormat format, std::size_t width, bool alpha, std::uint8_t* out);

// How a writer lays out a pixel: grey (1 sample), grey and alpha (2), R, G, B (3) or R, G, B, A
// (4), each sample of 1 or 2 bytes, 2-byte samples big-endian when the file keeps them so.
struct FileRowLayout {
  int samples = 3;
  int sampleBytes = 1;
  bool bigEndian = false;

  std::size_t PixelBytes() const { return static_cast<std::size_t>(samples) * static_cast<std::size_t>(sampleBytes); }
  bool HasAlpha() const { return samples == 2 || samples == 4; }
};

// The layout PNG, TIFF and JPEG XL give pictures of `format`: 16 bits a sample for a 16-bit
// format, else 8; one grey sample when `grey` (the picture is B = G = R); alpha when `alpha`.
FileRowLayout FileLayoutOf(SampleFormat format, bool grey, bool alpha, bool bigEndian);

// `width` pixels of `format` at `in` in `layout`: width x PixelBytes() bytes. Samples are
// widened (x 257) or narrowed (NarrowSample) to the layout's depth; grey is the green sample;
// a format without alpha gives the largest level.
void FileRow(const std::uint8_t* in, SampleFormat format, std::size_t width, const FileRowLayout& layout,
             std::uint8_t* out);
