/*
 * Allocates and frees the record for one GIF being read or written, and moves bytes through the
 * stdio stream held in it. Opening leaves `file` null, so the caller must store a stream before
 * any byte helper runs. Reads signal the end only through EOF values, while write failures gather
 * in one flag that stays set.
 */
#include "gif/GifStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

GifStream* NewZeroedRecord() {
  // calloc rather than new: the record is plain data and must start all zero (black palette).
  return static_cast<GifStream*>(std::calloc(1, sizeof(GifStream)));
}

}  // namespace

GifStream* GifOpenReader() {
  GifStream* stream = NewZeroedRecord();
  if (stream == nullptr) return nullptr;
  stream->decodeTable = static_cast<GifDecodeEntry*>(std::calloc(kGifTableEntries, sizeof(GifDecodeEntry)));
  stream->output = static_cast<std::uint8_t*>(std::calloc(kGifOutputSize, 1));
  if (stream->decodeTable == nullptr || stream->output == nullptr) {
    // Works on a half-built record: calloc left the other pointers null, and free ignores null.
    GifClose(stream);
    return nullptr;
  }
  // Zero is a valid palette index, so the zero fill cannot stand for "no transparency".
  stream->transparentIndex = -1;
  return stream;
}

GifStream* GifOpenWriter() {
  GifStream* stream = NewZeroedRecord();
  if (stream == nullptr) return nullptr;
  stream->encodeTable = static_cast<GifEncodeEntry*>(std::calloc(kGifTableEntries, sizeof(GifEncodeEntry)));
  if (stream->encodeTable == nullptr) {
    GifClose(stream);
    return nullptr;
  }
  stream->transparentIndex = -1;
  return stream;
}

void GifClose(GifStream* stream) {
  if (stream == nullptr) return;
  std::free(stream->decodeTable);
  std::free(stream->encodeTable);
  std::free(stream->output);
  std::free(stream);
}

int GifReadByte(GifStream* stream) { return std::fgetc(stream->file); }

int GifRead16(GifStream* stream) {
  const int low = GifReadByte(stream);
  const int high = GifReadByte(stream);
  // With low byte 0x34 and the high byte missing this gives 52 - 256 = -204; with both missing,
  // -257.
  return low + high * 256;
}

void GifReadBytes(GifStream* stream, char* buffer, int count) {
  for (int i = 0; i < count; ++i) buffer[i] = static_cast<char>(GifReadByte(stream));
  buffer[count] = '\0';
}

void GifWriteByte(GifStream* stream, int value) {
  if (std::fputc(value & 0xFF, stream->file) == EOF) stream->writeFailed = 1;
}

void GifWrite16(GifStream* stream, int value) {
  GifWriteByte(stream, value & 0xFF);
  GifWriteByte(stream, (value >> 8) & 0xFF);
}

void GifWriteString(GifStream* stream, const char* text) {
  const std::size_t length = std::strlen(text);
  GifWriteBlock(stream, reinterpret_cast<const std::uint8_t*>(text), static_cast<int>(length > 255 ? 255 : length));
}

void GifWriteBlock(GifStream* stream, const std::uint8_t* data, int count) {
  std::size_t done = 0;
  const std::size_t total = static_cast<std::size_t>(count);
  while (done < total) {
    const std::size_t n = std::fwrite(data + done, 1, total - done, stream->file);
    // Without this exit, a stream that takes nothing would keep the loop running forever.
    if (n == 0) {
      stream->writeFailed = 1;
      return;
    }
    done += n;
  }
  // A short write leaves the error flag set even when a retry got the rest out.
  if (std::ferror(stream->file)) stream->writeFailed = 1;
}
