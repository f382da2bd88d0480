#include "gif/GifWriter.h"

#include "gif/LzwEncoder.h"

int GifTableBits(int colorCount) {
  int bits = 8;
  for (int b = 1; b <= 8; ++b) {
    if (colorCount < (1 << b)) {
      bits = b;
      break;
    }
  }
  return bits < 2 ? 2 : bits;
}

int GifWriteHeader(GifStream* stream) {
  const int bits = GifTableBits(stream->colorCount);
  const bool transparent = stream->transparentIndex != -1;
  stream->tableSize = 1 << bits;
  stream->codeSize = bits;

  GifWriteString(stream, transparent ? "GIF89a" : "GIF87a");
  GifWrite16(stream, stream->width);
  GifWrite16(stream, stream->height);
  GifWriteByte(stream, 0x80 + (bits - 1) * 16 + (bits - 1));
  GifWriteByte(stream, 0);  // background index
  GifWriteByte(stream, 0);  // aspect ratio
  for (int i = 0; i < stream->tableSize; ++i) {
    const std::int32_t entry = stream->palette[i];
    GifWriteByte(stream, (entry >> 16) & 0xFF);
    GifWriteByte(stream, (entry >> 8) & 0xFF);
    GifWriteByte(stream, entry & 0xFF);
  }
  if (transparent) {
    const std::uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
                                     static_cast<std::uint8_t>(stream->transparentIndex & 0xFF), 0x00};
    GifWriteBlock(stream, control, 8);
  }
  GifWriteByte(stream, 0x2C);
  GifWrite16(stream, 0);
  GifWrite16(stream, 0);
  GifWrite16(stream, stream->width);
  GifWrite16(stream, stream->height);
  GifWriteByte(stream, bits - 1);
  GifWriteByte(stream, bits);

  LzwStartEncoder(stream);
  return stream->writeFailed ? -1 : 0;
}

int GifFinish(GifStream* stream) {
  LzwFinishEncoder(stream);
  GifWriteByte(stream, 0x00);
  GifWriteByte(stream, 0x3B);
  return stream->writeFailed ? -1 : 0;
}
