#pragma once
// Building a bitmap from the two blocks a BMP file is made of: the header area (the info
// header, then any bit-field masks and the colour table) and the pixel block (the bytes from
// the file's pixel offset on). The stand-in for the system's BMP loader and for
// CreateDIBSection + SetDIBits alike: every way of reading a BMP goes through here.
//
// Layouts: 12-byte core headers and 40/52/56/108/124-byte info headers; 1, 2, 4, 8, 16, 24
// and 32 bits; uncompressed, bit fields (with or without an alpha mask), RLE8 and RLE4;
// bottom-up and top-down rows.
//
// What comes back:
// - The file's depth, row order and colour table. Colour entries past the ones the file
//   holds are black.
// - 16 bits with bit fields keeps the masks (redMask etc.). 16 bits with an alpha mask, and
//   32 bits with bit fields, become plain 32-bit B, G, R, A, each channel scaled to 8 bits.
//   Alpha comes from a declared alpha mask; without one every pixel is opaque.
// - Uncompressed 32 bits keeps its fourth byte as alpha unless that byte is 0 in every
//   pixel: such files (X8R8G8B8) load opaque instead of fully transparent.
// - RLE8 and RLE4 become uncompressed 8- and 4-bit bitmaps, bottom-up. Damaged streams are
//   decoded up to the damage: runs and deltas are clipped at the edges of the picture, and
//   what the stream skips (deltas, an early end code) stays at index 0; a block too short to
//   hold a single code is refused. Nothing outside either block is read or written.
// - A pixel block that ends before the last row (an uncompressed block cut short, an RLE
//   stream that runs out before its end code or its last row, or an absolute run cut off by
//   the end of the block) gives the rows read whole, the bitmap cut to them, and records the
//   short read (platform/Diagnostics.h); with no whole row it is refused.
//
// Refused (null): a header area too short for the info header, masks or colour table it
// declares; unknown header
// sizes, depths and compressions; planes other than 1; zero or negative widths; masks that
// overlap, have gaps or lie outside the pixel; compressed top-down files; pictures of more
// than kMaxBitmapPixels pixels (checked before anything is allocated) and pictures whose
// memory cannot be had.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/Bitmap.h"

// Compression codes of the info header.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;

BitmapPtr DecodeBmpLayout(std::span<const std::uint8_t> header, std::span<const std::uint8_t> pixels);

// The pixel bytes the layout of a header area is decoded from, so that a reader takes from
// the file only what the picture needs: exactly `bytes` for an uncompressed layout, at most
// `bytes` for RLE (its image size field; UINT64_MAX when the file leaves that out).
struct BmpPixelNeed {
  std::uint64_t bytes = 0;
  bool exact = true;
};
// Nullopt when the header area is refused, whatever pixels would follow.
std::optional<BmpPixelNeed> BmpPixelBytesNeeded(std::span<const std::uint8_t> header);
