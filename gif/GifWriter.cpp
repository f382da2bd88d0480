/*
 * Writes what surrounds the LZW data of a single image: screen descriptor, colour table and image
 * descriptor before it, terminator and trailer after it. GifWriteHeader first derives the table
 * and code sizes from colorCount, because the descriptors and the encoder must agree on them. A
 * failed write does not stop the sequence; it shows in the result.
 */
#include "gif/detail/GifWriter.h"

#include "gif/detail/GifOutput.h"
#include "gif/detail/LzwEncoder.h"

namespace {

void WriteScreen(GifWriter& writer, int bits, bool transparent) {
  // The graphic control extension that carries transparency exists only in GIF89a.
  GifWriteString(writer, transparent ? "GIF89a" : "GIF87a");
  GifWrite16(writer, static_cast<std::uint16_t>(writer.width));
  GifWrite16(writer, static_cast<std::uint16_t>(writer.height));
  // A global table of 2^bits entries, colour resolution of the same depth.
  GifWriteByte(writer, static_cast<std::uint8_t>(0x80 + (bits - 1) * 16 + (bits - 1)));
  GifWriteByte(writer, 0);  // background index
  GifWriteByte(writer, 0);  // aspect ratio
  // Runs to tableSize, not colorCount, because readers expect the full 2^bits entries that the
  // flags byte declares.
  for (std::size_t i = 0; i < static_cast<std::size_t>(writer.tableSize); ++i) {
    const std::uint32_t entry = writer.palette[i];
    GifWriteByte(writer, static_cast<std::uint8_t>(entry >> 16));
    GifWriteByte(writer, static_cast<std::uint8_t>(entry >> 8));
    GifWriteByte(writer, static_cast<std::uint8_t>(entry));
  }
}

void WriteGraphicControl(GifWriter& writer) {
  const std::uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
                                   static_cast<std::uint8_t>(writer.transparentIndex & 0xFF), 0x00};
  GifWriteBlock(writer, control);
}

void WriteImageDescriptor(GifWriter& writer, int bits) {
  GifWriteByte(writer, 0x2C);
  GifWrite16(writer, 0);  // left
  GifWrite16(writer, 0);  // top
  GifWrite16(writer, static_cast<std::uint16_t>(writer.width));
  GifWrite16(writer, static_cast<std::uint16_t>(writer.height));
  // No local table; the low bits repeat the global table's size all the same.
  GifWriteByte(writer, static_cast<std::uint8_t>(bits - 1));
  GifWriteByte(writer, static_cast<std::uint8_t>(bits));  // LZW minimum code size
}

}  // namespace

int GifTableBits(int colorCount) {
  int bits = 8;
  for (int b = 1; b <= 8; ++b) {
    // Strictly less: 3 colours give 2 bits, 4 give 3, and 256 matches no pass and keeps 8.
    if (colorCount < (1 << b)) {
      bits = b;
      break;
    }
  }
  return bits < 2 ? 2 : bits;
}

bool GifWriteHeader(GifWriter& writer) {
  const int bits = GifTableBits(writer.colorCount);
  const bool transparent = writer.transparentIndex != -1;
  writer.tableSize = 1 << bits;
  writer.codeSize = bits;
  WriteScreen(writer, bits, transparent);
  if (transparent) WriteGraphicControl(writer);
  WriteImageDescriptor(writer, bits);
  // Reads tableSize and codeSize, so both must be set by now.
  LzwStartEncoder(writer);
  return !writer.writeFailed;
}

bool GifFinish(GifWriter& writer) {
  // Must precede the terminator, since the last codes are still buffered.
  LzwFinishEncoder(writer);
  GifWriteByte(writer, 0x00);  // terminator of the data
  GifWriteByte(writer, 0x3B);  // trailer
  return !writer.writeFailed;
}
