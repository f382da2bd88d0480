/*
 * Parses a GIF up to the first image's compressed data and can later count the images that follow.
 * GifReadHeader runs its steps in file order, each taking its bytes from the reader's file and
 * filling the shared GifReader, and the first failure stops the chain with a message. On success
 * the file stands at the image's first sub-block and the LZW state is ready for decoding.
 * GifCountFurtherImages goes on from wherever decoding left the file, so it must run after it.
 */
#include "gif/detail/GifReader.h"

#include <cstring>
#include <optional>
#include <vector>

#include "gif/detail/GifInput.h"
#include "platform/LittleEndian.h"

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kHasColorTable = 0x80;
// Below 1 there is no sound width schedule (a single root); above 11 the roots plus clear and
// end codes would not fit within 12-bit codes.
constexpr int kMinMinimumCodeSize = 1;
constexpr int kMaxMinimumCodeSize = 11;

// Returns false in every case, so a caller can keep the message and fail in one expression.
bool Refuse(GifReader& reader, const char* why) {
  reader.message = why;
  return false;
}

// The low three bits hold the size: 0 means 2 entries, 7 means 256.
int TableEntries(std::uint8_t flags) { return 1 << ((flags & 7) + 1); }

bool ReadSignature(GifReader& reader) {
  std::array<std::uint8_t, 6> signature{};
  const bool known = GifReadBytes(reader.file, signature) &&
                     (std::memcmp(signature.data(), "GIF89a", 6) == 0 || std::memcmp(signature.data(), "GIF87a", 6) == 0);
  return known || Refuse(reader, "Image is not a GIF.\n");
}

// The first `entries` entries of the palette; those after them keep what they had.
bool ReadColorTable(GifReader& reader, int entries) {
  // Sized for the largest table, 256 colours of 3 bytes. Entries are stored as 0x00RRGGBB, and a
  // short read leaves the palette unchanged.
  std::array<std::uint8_t, 3 * 256> bytes{};
  const std::span<std::uint8_t> table = std::span(bytes).first(3 * static_cast<std::size_t>(entries));
  if (!GifReadBytes(reader.file, table)) return false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i)
    reader.palette[i] = (std::uint32_t{table[3 * i]} << 16) | (std::uint32_t{table[3 * i + 1]} << 8) | table[3 * i + 2];
  return true;
}

bool ReadScreen(GifReader& reader) {
  const std::optional<std::uint16_t> width = GifReadWord(reader.file);
  const std::optional<std::uint16_t> height = width ? GifReadWord(reader.file) : std::nullopt;
  std::array<std::uint8_t, 3> rest{};  // flags, background index, aspect ratio
  if (!height || !GifReadBytes(reader.file, rest)) return Refuse(reader, "Unexpected end of file in the screen descriptor.\n");
  // Provisional: ReadImageDescriptor replaces the screen's size with the image's own.
  reader.width = *width;
  reader.height = *height;
  reader.screenFlags = rest[0];
  reader.backgroundIndex = rest[1];
  reader.aspectRatio = rest[2];
  reader.colorCount = TableEntries(reader.screenFlags);
  if ((reader.screenFlags & kHasColorTable) != 0 && !ReadColorTable(reader, reader.colorCount))
    return Refuse(reader, "Unexpected end of file in the global colour table.\n");
  return true;
}

// The block size byte is taken to be 4 and the terminator to be 0, as they must be.
bool ReadGraphicControl(GifReader& reader) {
  std::array<std::uint8_t, 6> block{};  // size, packed, delay (2), transparent index, terminator
  if (!GifReadBytes(reader.file, block)) return false;
  // Bit 0 says whether the index counts. A block without it leaves the index from an earlier block
  // in place.
  if ((block[1] & 1) != 0) reader.transparentIndex = block[4];
  return true;
}

bool ReadExtension(GifReader& reader) {
  const std::optional<std::uint8_t> label = GifReadByte(reader.file);
  // At the end of the file the label is empty, which equals no value, so control goes on to the
  // skip below.
  if (label == kGraphicControlLabel)
    return ReadGraphicControl(reader) || Refuse(reader, "Unexpected end of file in a graphic control extension.\n");
  return GifSkipSubBlocks(reader.file) || Refuse(reader, "Unexpected end of file in an extension.\n");
}

// Reads extensions up to and including the first image separator.
bool SkipToImage(GifReader& reader) {
  for (;;) {
    const std::optional<std::uint8_t> introducer = GifReadByte(reader.file);
    if (introducer == kExtensionIntroducer) {
      if (!ReadExtension(reader)) return false;
      continue;
    }
    // Any other byte refuses the file, including a trailer that comes before the first image.
    if (introducer == kImageSeparator) return true;
    // The end of the file shows as the byte 255, the position as the one after the byte read.
    char why[80];
    std::snprintf(why, sizeof why, "Expected ',' got %c at 0x%06x in image 1\n", introducer.value_or(0xFF),
                  static_cast<unsigned>(std::ftell(reader.file)));
    return Refuse(reader, why);
  }
}

bool ReadImageDescriptor(GifReader& reader) {
  std::array<std::uint8_t, 9> descriptor{};  // left, top, width, height (2 bytes each), flags
  if (!GifReadBytes(reader.file, descriptor)) return Refuse(reader, "Unexpected end of file in the image descriptor.\n");
  // From here on the size is that of the image, which the caller allocates and fills. The left and
  // top offsets are not kept.
  reader.width = Get16(&descriptor[4]);
  reader.height = Get16(&descriptor[6]);
  reader.imageFlags = descriptor[8];
  // A local table overwrites the global one from entry 0. If it is shorter, the global colours
  // after it remain.
  if ((reader.imageFlags & kHasColorTable) != 0 && !ReadColorTable(reader, TableEntries(reader.imageFlags)))
    return Refuse(reader, "Unexpected end of file in the local colour table.\n");
  return true;
}

// Sets up the LZW state from the minimum code size. With 8 there are 256 roots, the clear code is
// 256, the end code 257, the first free code 258, the width 9 bits and the mask 511.
bool StartDecoder(GifReader& reader) {
  const std::optional<std::uint8_t> minimumCodeSize = GifReadByte(reader.file);
  if (!minimumCodeSize) return Refuse(reader, "Unexpected end of file before the image data.\n");
  if (*minimumCodeSize < kMinMinimumCodeSize || *minimumCodeSize > kMaxMinimumCodeSize)
    return Refuse(reader, "Bad LZW minimum code size.\n");
  const int roots = 1 << *minimumCodeSize;
  for (int i = 0; i < roots; ++i) reader.decodeTable[static_cast<std::size_t>(i)] = {-1, static_cast<std::uint8_t>(i)};
  reader.clearCode = reader.codeBase = roots;
  reader.endCode = roots + 1;
  reader.nextCode = roots + 2;
  // One bit wider than the roots need, because the clear and end codes come right after them.
  reader.codeSize = reader.codeWidth = *minimumCodeSize + 1;
  reader.codeMask = (1 << reader.codeWidth) - 1;
  reader.bitBuffer = 0;
  reader.bitCount = 0;
  reader.blockRemaining = 0;
  reader.ended = false;
  reader.subBlocksEnded = false;
  // No code can be -1, so this marks that none has come before.
  reader.previousCode = -1;
  return true;
}

}  // namespace

bool GifReadHeader(GifReader& reader) {
  // Reset here because ReadGraphicControl sets it only when a block names a transparent index; -1
  // means the picture has none.
  reader.transparentIndex = -1;
  reader.message.clear();
  return ReadSignature(reader) && ReadScreen(reader) && SkipToImage(reader) && ReadImageDescriptor(reader) &&
         StartDecoder(reader);
}

int GifCountFurtherImages(GifReader& reader) {
  // Decoding can stop before the data's terminator. The rest of the open sub-block is then read
  // away, and the sub-blocks after it are skipped, to reach the next block.
  if (!reader.subBlocksEnded) {
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(reader.blockRemaining));
    if (!GifReadBytes(reader.file, rest) || !GifSkipSubBlocks(reader.file)) return 0;
  }
  int images = 0;
  for (;;) {
    const std::optional<std::uint8_t> introducer = GifReadByte(reader.file);
    if (introducer == kExtensionIntroducer) {
      // A graphic control needs no special case here: its size byte of 4 and its terminator read
      // as ordinary sub-blocks.
      if (!GifReadByte(reader.file) || !GifSkipSubBlocks(reader.file)) return images;
      continue;
    }
    if (introducer != kImageSeparator) return images;  // the trailer, the end or junk
    // Counted at the separator, so an image cut off later still counts.
    ++images;
    std::array<std::uint8_t, 9> descriptor{};
    if (!GifReadBytes(reader.file, descriptor)) return images;
    // The table's bytes must be passed over to reach the image data: flags of 0x87 mean 256
    // entries, or 768 bytes.
    if ((descriptor[8] & kHasColorTable) != 0) {
      std::vector<std::uint8_t> table(3 * static_cast<std::size_t>(TableEntries(descriptor[8])));
      if (!GifReadBytes(reader.file, table)) return images;
    }
    // The single byte is the minimum code size, which stands before the sub-blocks.
    if (!GifReadByte(reader.file) || !GifSkipSubBlocks(reader.file)) return images;
  }
}
