#pragma once
// Writing one GIF image: global colour table, optional transparency, LZW data, trailer.
//
// Store a "wb" stream in `file` of a GifWriter, set width, height, colorCount, palette and
// transparentIndex, then GifWriteHeader, GifEncode per row (top row first) and GifFinish; the
// stream stays the caller's to close.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "gif/detail/GifCodes.h"

struct GifEncodeEntry {
  std::int32_t firstChild = -1;   // first entry extending this string by one byte; -1 for none
  std::int32_t nextSibling = -1;  // next entry with the same prefix; -1 for none
  std::uint8_t suffix = 0;
};

struct GifWriter {
  std::FILE* file = nullptr;  // not owned

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t colorCount = 0;
  std::array<std::uint32_t, 256> palette{};  // 0x00RRGGBB; entries past colorCount are written too
  std::int32_t transparentIndex = -1;         // -1 for none
  bool writeFailed = false;                   // once any byte could not be written; sticks

  // The LZW encoder.
  std::int32_t tableSize = 0;  // entries of the global colour table = number of roots
  std::int32_t codeSize = 0;   // the minimum code size
  std::int32_t codeWidth = 0;
  std::int32_t codeBase = 0;   // the first free code
  std::int32_t clearCode = 0;
  std::int32_t endCode = 0;
  std::int32_t nextCode = 0;
  std::int32_t code = -1;      // the string being extended; -1 before the first index
  std::uint32_t bitBuffer = 0;
  std::int32_t bitCount = 0;
  std::array<std::uint8_t, 255> block{};  // data bytes of the sub-block being filled
  std::int32_t blockLength = 0;
  std::array<GifEncodeEntry, kGifTableEntries> encodeTable{};
};

// Bit depth of the colour table for `colorCount` entries: 2 … 8.
int GifTableBits(int colorCount);

// Writes everything up to the LZW minimum code size and primes the encoder. The three calls
// return false once any byte could not be written (the file is then incomplete).
[[nodiscard]] bool GifWriteHeader(GifWriter& writer);
// Feeds palette indices (at least one); strings run on across calls.
[[nodiscard]] bool GifEncode(GifWriter& writer, std::span<const std::uint8_t> indices);
// Writes the last code, the end code, the last sub-block, the terminator and the trailer.
[[nodiscard]] bool GifFinish(GifWriter& writer);
