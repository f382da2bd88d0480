#include "gif/detail/LzwEncoder.h"

#include "gif/detail/GifOutput.h"

namespace {

void FlushBlock(GifWriter& writer) {
  if (writer.blockLength == 0) return;
  GifWriteByte(writer, static_cast<std::uint8_t>(writer.blockLength));
  GifWriteBlock(writer, std::span(writer.block).first(static_cast<std::size_t>(writer.blockLength)));
  writer.blockLength = 0;
}

void AppendByte(GifWriter& writer, std::uint8_t value) {
  writer.block[static_cast<std::size_t>(writer.blockLength++)] = value;
  if (writer.blockLength == static_cast<std::int32_t>(writer.block.size())) FlushBlock(writer);
}

void PutCode(GifWriter& writer, int code) {
  writer.bitBuffer += static_cast<std::uint32_t>(code) << writer.bitCount;
  writer.bitCount += writer.codeWidth;
}

void WriteWholeBytes(GifWriter& writer) {
  while (writer.bitCount >= 8) {
    AppendByte(writer, static_cast<std::uint8_t>(writer.bitBuffer & 0xFF));
    writer.bitBuffer >>= 8;
    writer.bitCount -= 8;
  }
}

void ResetRoots(GifWriter& writer) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(writer.tableSize); ++i) writer.encodeTable[i].firstChild = -1;
}

// The current string `code` cannot grow by `x`: put out its code, define the extended string
// as entry nextCode (already linked into the trie by the caller) and start again from `x`.
void Emit(GifWriter& writer, int code, std::uint8_t x) {
  PutCode(writer, code);
  writer.encodeTable[static_cast<std::size_t>(writer.nextCode)] = {-1, -1, x};
  writer.code = x;
  if (writer.nextCode >= (1 << writer.codeWidth)) {
    if (writer.codeWidth >= kGifMaxCodeWidth) {
      PutCode(writer, writer.clearCode);
      ResetRoots(writer);
      writer.nextCode = writer.codeBase - 1;
      writer.codeWidth = writer.codeSize;
    }
    writer.codeWidth += 1;
  }
  writer.nextCode += 1;
  WriteWholeBytes(writer);
}

// Follows the trie from the current string by `x`: true when the longer string is known (it
// is then the current one), else links the new entry in where it belongs and returns false.
bool Extend(GifWriter& writer, std::uint8_t x) {
  GifEncodeEntry& current = writer.encodeTable[static_cast<std::size_t>(writer.code)];
  if (current.firstChild == -1) {
    current.firstChild = writer.nextCode;
    return false;
  }
  int child = current.firstChild;
  auto entry = [&](int c) -> GifEncodeEntry& { return writer.encodeTable[static_cast<std::size_t>(c)]; };
  while (entry(child).suffix != x && entry(child).nextSibling != -1) child = entry(child).nextSibling;
  if (entry(child).suffix == x) {
    writer.code = child;
    return true;
  }
  entry(child).nextSibling = writer.nextCode;
  return false;
}

}  // namespace

void LzwStartEncoder(GifWriter& writer) {
  for (int i = 0; i < writer.tableSize; ++i) writer.encodeTable[static_cast<std::size_t>(i)] = {-1, -1, static_cast<std::uint8_t>(i)};
  writer.clearCode = writer.tableSize;
  writer.endCode = writer.tableSize + 1;
  writer.codeBase = writer.nextCode = writer.tableSize + 2;
  writer.codeWidth = writer.codeSize + 1;
  writer.code = -1;
  writer.blockLength = 0;
  writer.bitBuffer = static_cast<std::uint32_t>(writer.clearCode);
  writer.bitCount = writer.codeWidth;
}

bool GifEncode(GifWriter& writer, std::span<const std::uint8_t> indices) {
  std::size_t i = 0;
  if (!indices.empty() && writer.code == -1) {
    writer.code = indices[0];
    i = 1;
  }
  for (; i < indices.size(); ++i) {
    const std::uint8_t x = indices[i];
    const int code = writer.code;
    if (!Extend(writer, x)) Emit(writer, code, x);
  }
  return !writer.writeFailed;
}

void LzwFinishEncoder(GifWriter& writer) {
  if (writer.code >= 0) PutCode(writer, writer.code);  // no index was ever fed otherwise
  PutCode(writer, writer.endCode);
  while (writer.bitCount > 0) {
    AppendByte(writer, static_cast<std::uint8_t>(writer.bitBuffer & 0xFF));
    writer.bitBuffer >>= 8;
    writer.bitCount -= 8;
  }
  FlushBlock(writer);
}
