#pragma once
// Reading the first image of a GIF file: the blocks up to its data, then its LZW codes.
//
// Store an "rb" stream in `file` of a GifReader, call GifReadHeader, then GifDecode until the
// picture is full; the stream stays the caller's to close.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "gif/detail/GifCodes.h"

struct GifDecodeEntry {
  std::int32_t prefix = -1;  // code of the string without its last byte; -1 for a root
  std::uint8_t suffix = 0;   // last byte of the string
};

struct GifReader {
  std::FILE* file = nullptr;  // not owned

  // What the blocks before the data say. The size is the first image's, not the screen's.
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t colorCount = 0;              // from the screen's size field, with a table or without
  std::array<std::uint32_t, 256> palette{};  // 0x00RRGGBB: the global table, a local one over it
  std::uint8_t screenFlags = 0;
  std::uint8_t backgroundIndex = 0;
  std::uint8_t aspectRatio = 0;
  std::uint8_t imageFlags = 0;
  std::int32_t transparentIndex = -1;  // -1 for none
  std::string message;                 // why GifReadHeader refused the file; empty otherwise

  // The LZW decoder.
  std::int32_t codeSize = 0;   // minimum code size + 1: the width after a clear code
  std::int32_t codeWidth = 0;
  std::int32_t codeMask = 0;
  std::int32_t codeBase = 0;   // number of roots
  std::int32_t clearCode = 0;
  std::int32_t endCode = 0;
  std::int32_t nextCode = 0;
  std::int32_t code = 0;       // the last code read
  std::int32_t previousCode = -1;
  std::int32_t blockRemaining = 0;
  std::uint32_t bitBuffer = 0;
  std::int32_t bitCount = 0;
  bool ended = false;
  bool subBlocksEnded = false;  // the image data's terminator has been read
  std::array<GifDecodeEntry, kGifTableEntries> decodeTable{};
  std::array<std::uint8_t, kGifOutputSize> output{};
};

// True once the stream is positioned at the first data sub-block of the first image with the
// decoder primed; false when the file is not a GIF, is malformed or ends before its data
// (`message` says why).
[[nodiscard]] bool GifReadHeader(GifReader& reader);

// After the first image: how many more images the file holds, counted by walking its blocks
// without decoding them; a damaged tail ends the count.
int GifCountFurtherImages(GifReader& reader);

// Decodes one code: the palette indices it stands for (at the start of `output`), possibly
// none. Once the data has ended (end code, or data that cannot be decoded further), every call
// yields the background index.
std::span<const std::uint8_t> GifDecode(GifReader& reader);
