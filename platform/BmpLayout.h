#pragma once
// The layouts of BMP files, kept at the BMP reader and writer: a `BmpImage` holds a file's
// pixels as the file stores them (depths 1 to 32, a colour table of 0x00RRGGBB words, 16-bit
// words of 5-5-5 or masked channels), and `PictureFromBmp` makes the picture of it, in a
// sample format of platform/SampleFormat.h. DecodeBmpLayout builds the image from the two
// blocks a BMP file is made of: the header area (the info header, then any bit-field masks and
// the colour table) and the pixel block (the bytes from the file's pixel offset on). Every way
// of reading a BMP goes through here.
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
#include <functional>
#include <optional>
#include <span>

#include <memory>
#include <vector>

#include "platform/Bitmap.h"

// A BMP file's pixels in its own layout.
struct BmpImage {
  std::int32_t width = 0;
  std::int32_t height = 0;  // always positive; see topDown for the row order
  int bitsPerPixel = 0;     // 1, 2, 4, 8, 16, 24 or 32
  bool topDown = false;
  std::size_t stride = 0;   // bytes per row, a multiple of 4
  PixelBuffer pixels;       // stride * height bytes
  // Colour table for depths of 8 bits and fewer: words 0x00RRGGBB (bytes B, G, R, 0).
  std::vector<std::uint32_t> colorTable;
  // Channel masks of a 16-bit image; all 0 means the default 5-5-5 layout.
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;

  std::uint8_t* MemoryRow(std::int32_t index) { return pixels.data() + static_cast<std::size_t>(index) * stride; }
  const std::uint8_t* MemoryRow(std::int32_t index) const {
    return pixels.data() + static_cast<std::size_t>(index) * stride;
  }
  const std::uint8_t* RowFromBottom(std::int32_t y) const { return MemoryRow(topDown ? height - 1 - y : y); }
};
using BmpImagePtr = std::unique_ptr<BmpImage>;

// The depths a BMP file may have: 1, 2, 4, 8, 16, 24 and 32 bits.
bool IsBmpDepth(int bitsPerPixel);

// A new image, or null when the size is empty, too large or cannot be allocated. Depths of
// 8 bits and fewer get a colour table of 2^bits black entries.
BmpImagePtr CreateBmpImage(std::int32_t width, std::int32_t height, int bitsPerPixel,
                           PixelBuffer::Init init = PixelBuffer::Init::Zeroed, bool topDown = false);

// One memory row of `image` as width x 4 bytes B, G, R, A. A 32-bit image keeps its fourth
// byte; every other depth gives alpha 255. An index past the colour table shows black, as the
// system's own conversion does.
void ConvertBmpRowTo32(const BmpImage& image, std::int32_t memoryRow, std::uint8_t* out);

// The picture of an image, in its row order: 24 bits become kBgr8 and 32 bits kBgra8 in the
// image's own memory; palettes and 16-bit words become kBgr8. Null when memory is short.
BitmapPtr PictureFromBmp(BmpImagePtr image);

// Compression codes of the info header.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;

BmpImagePtr DecodeBmpLayout(std::span<const std::uint8_t> header, std::span<const std::uint8_t> pixels);

// A pixel block read from its file as it is decoded: `available` bytes are there (the file's
// length says so), and `read` copies the next of them in order into `to`, giving how many it
// could (fewer once the file ends). An uncompressed layout's rows go straight into the image.
struct BmpPixelSource {
  std::uint64_t available = 0;
  std::function<std::size_t(std::uint8_t* to, std::size_t size)> read;
};
BmpImagePtr DecodeBmpLayout(std::span<const std::uint8_t> header, const BmpPixelSource& pixels);

// The pixel bytes the layout of a header area is decoded from, so that a reader takes from
// the file only what the picture needs: exactly `bytes` for an uncompressed layout, at most
// `bytes` for RLE (its image size field; UINT64_MAX when the file leaves that out).
struct BmpPixelNeed {
  std::uint64_t bytes = 0;
  bool exact = true;
};
// Nullopt when the header area is refused, whatever pixels would follow.
std::optional<BmpPixelNeed> BmpPixelBytesNeeded(std::span<const std::uint8_t> header);
