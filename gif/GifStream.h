#pragma once
// The record shared by the GIF reader and the GIF writer, and the byte-level helpers on it.
//
// Reading: GifOpenReader, store an "rb" stream in `file`, GifReadHeader, GifDecode until the
// picture is full, close the stream, GifClose.
// Writing: GifOpenWriter, store a "wb" stream in `file`, set width, height, colorCount,
// palette and transparentIndex, GifWriteHeader, GifEncode per row (top row first), GifFinish,
// close the stream, GifClose.

#include <cstdint>
#include <cstdio>

inline constexpr int kGifMaxCodes = 4096;     // 12-bit codes
inline constexpr int kGifTableEntries = 4097;  // one spare for the entry made just before a reset
inline constexpr int kGifOutputSize = 4096;

struct GifDecodeEntry {
  std::int32_t prefix;  // code of the string without its last byte; -1 for a root
  std::uint8_t suffix;  // last byte of the string
};

struct GifEncodeEntry {
  std::int32_t firstChild;   // first entry extending this string by one byte; -1 for none
  std::int32_t nextSibling;  // next entry with the same prefix; -1 for none
  std::uint8_t suffix;
};

struct GifStream {
  std::FILE* file;  // not owned
  std::int32_t width;
  std::int32_t height;
  std::int32_t colorCount;
  std::int32_t palette[256];  // 0x00RRGGBB
  std::uint8_t screenFlags;
  std::uint8_t backgroundIndex;
  std::uint8_t aspectRatio;
  std::uint8_t imageFlags;
  std::int32_t codeSize;   // reading: minimum code size + 1; writing: minimum code size
  std::int32_t codeWidth;
  std::int32_t codeBase;   // reading: number of roots; writing: first free code
  std::int32_t blockRemaining;
  std::uint32_t bitBuffer;
  std::int32_t bitCount;
  std::int32_t clearCode;
  std::int32_t endCode;
  std::int32_t codeMask;
  std::int32_t code;
  std::int32_t previousCode;
  std::int32_t nextCode;
  std::int32_t ended;
  std::uint8_t* output;            // reader: indices of the last GifDecode
  GifDecodeEntry* decodeTable;     // reader only
  GifEncodeEntry* encodeTable;     // writer only
  std::int32_t transparentIndex;   // -1 for none

  // Writer state. Kept per record rather than per process, so that writers never share it.
  std::uint8_t block[256];       // data bytes of the sub-block being filled (at most 255)
  std::int32_t blockLength;
  std::int32_t tableSize;        // entries of the global colour table = number of roots
  std::uint8_t currentByte;
  std::int32_t pendingCode;
  std::int32_t firstByte;        // 1 until the first index of the image was taken
  std::int32_t writeFailed;      // 1 once any byte could not be written; sticks

  // Why GifReadHeader refused the file, for whoever wants to know; empty otherwise.
  char message[80];
};

// Zero-filled reader record with its decode table and output buffer; null when any of them
// cannot be allocated.
GifStream* GifOpenReader();
// Zero-filled writer record with its encode table, transparentIndex -1; null on failure.
GifStream* GifOpenWriter();
// Frees the record and whatever tables it holds. Does not close `file`. Null is ignored.
void GifClose(GifStream* stream);

struct GifStreamCloser {
  void operator()(GifStream* stream) const { GifClose(stream); }
};

// One byte of the file, or -1 (EOF) at its end.
int GifReadByte(GifStream* stream);
// A 16-bit value, low byte first; a byte at the end of the file counts as -1.
int GifRead16(GifStream* stream);
// Reads `count` bytes into `buffer` (room for count + 1) and NUL-terminates them.
void GifReadBytes(GifStream* stream, char* buffer, int count);

// The writes below set `writeFailed` when the stream does not take every byte.
void GifWriteByte(GifStream* stream, int value);
void GifWrite16(GifStream* stream, int value);
// The characters of `text`, at most 255 of them, without the NUL.
void GifWriteString(GifStream* stream, const char* text);
// Writes `count` bytes, retrying a partial write from the first byte not yet out; gives up
// (writeFailed) when the stream takes nothing at all.
void GifWriteBlock(GifStream* stream, const std::uint8_t* data, int count);
