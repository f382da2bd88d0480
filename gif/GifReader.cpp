#include "gif/GifReader.h"

#include <cstring>

namespace {

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kGraphicControlLabel = 0xF9;
// Roots plus clear and end codes must fit within 12-bit codes.
constexpr int kMaxMinimumCodeSize = 11;

int Refuse(GifStream* stream, const char* why) {
  std::snprintf(stream->message, sizeof stream->message, "%s", why);
  return -1;
}

void ReadColorTable(GifStream* stream, int entries) {
  for (int i = 0; i < entries; ++i) {
    const int red = GifReadByte(stream);
    const int green = GifReadByte(stream);
    const int blue = GifReadByte(stream);
    stream->palette[i] = red * 65536 + green * 256 + blue;
  }
}

// Skips data sub-blocks up to their terminator. False when the file ends first.
bool SkipSubBlocks(GifStream* stream) {
  for (;;) {
    const int count = GifReadByte(stream);
    if (count == EOF) return false;
    if (count == 0) return true;
    for (int i = 0; i < count; ++i)
      if (GifReadByte(stream) == EOF) return false;
  }
}

void ReadGraphicControl(GifStream* stream) {
  GifReadByte(stream);  // block size, taken to be 4
  const int packed = GifReadByte(stream);
  GifReadByte(stream);  // delay, low
  GifReadByte(stream);  // delay, high
  const int index = GifReadByte(stream);
  if (packed != EOF && (packed & 1) != 0) stream->transparentIndex = index;
  GifReadByte(stream);  // terminator
}

}  // namespace

int GifReadHeader(GifStream* stream) {
  stream->transparentIndex = -1;
  stream->message[0] = '\0';

  char signature[7];
  GifReadBytes(stream, signature, 6);
  if (std::strcmp(signature, "GIF89a") != 0 && std::strcmp(signature, "GIF87a") != 0)
    return Refuse(stream, "Image is not a GIF.\n");

  stream->width = GifRead16(stream);
  stream->height = GifRead16(stream);
  stream->screenFlags = static_cast<std::uint8_t>(GifReadByte(stream));
  stream->backgroundIndex = static_cast<std::uint8_t>(GifReadByte(stream));
  stream->aspectRatio = static_cast<std::uint8_t>(GifReadByte(stream));
  stream->colorCount = 1 << ((stream->screenFlags & 7) + 1);
  if ((stream->screenFlags & 0x80) != 0) ReadColorTable(stream, stream->colorCount);

  for (;;) {
    const int introducer = GifReadByte(stream);
    if (introducer == kExtensionIntroducer) {
      const int label = GifReadByte(stream);
      if (label == kGraphicControlLabel) {
        ReadGraphicControl(stream);
      } else if (!SkipSubBlocks(stream)) {
        return Refuse(stream, "Unexpected end of file in an extension.\n");
      }
      continue;
    }
    if (introducer != kImageSeparator) {
      std::snprintf(stream->message, sizeof stream->message, "Expected ',' got %c at 0x%06x in image 1\n",
                    static_cast<unsigned char>(introducer), static_cast<unsigned>(std::ftell(stream->file)));
      return -1;
    }
    break;
  }

  GifRead16(stream);  // left
  GifRead16(stream);  // top
  stream->width = GifRead16(stream);
  stream->height = GifRead16(stream);
  stream->imageFlags = static_cast<std::uint8_t>(GifReadByte(stream));
  if ((stream->imageFlags & 0x80) != 0) ReadColorTable(stream, 1 << ((stream->imageFlags & 7) + 1));

  const int minimumCodeSize = GifReadByte(stream);
  if (minimumCodeSize < 0 || minimumCodeSize > kMaxMinimumCodeSize)
    return Refuse(stream, "Bad LZW minimum code size.\n");
  const int roots = 1 << minimumCodeSize;
  for (int i = 0; i < roots; ++i) {
    stream->decodeTable[i].prefix = -1;
    stream->decodeTable[i].suffix = static_cast<std::uint8_t>(i);
  }
  stream->clearCode = stream->codeBase = roots;
  stream->endCode = roots + 1;
  stream->nextCode = roots + 2;
  stream->codeSize = stream->codeWidth = minimumCodeSize + 1;
  stream->codeMask = (1 << stream->codeWidth) - 1;
  stream->bitBuffer = 0;
  stream->bitCount = 0;
  stream->blockRemaining = 0;
  stream->ended = 0;
  stream->previousCode = -1;
  return 0;
}
