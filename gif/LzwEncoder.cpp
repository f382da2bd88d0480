#include "gif/LzwEncoder.h"

#include "gif/GifWriter.h"

namespace {

void FlushBlock(GifStream* stream) {
  if (stream->blockLength == 0) return;
  GifWriteByte(stream, stream->blockLength);
  GifWriteBlock(stream, stream->block, stream->blockLength);
  stream->blockLength = 0;
}

void AppendByte(GifStream* stream, std::uint8_t value) {
  stream->block[stream->blockLength++] = value;
  if (stream->blockLength == 255) FlushBlock(stream);
}

void PutCode(GifStream* stream, int code) {
  stream->bitBuffer += static_cast<std::uint32_t>(code) << stream->bitCount;
  stream->bitCount += stream->codeWidth;
}

void WriteWholeBytes(GifStream* stream) {
  while (stream->bitCount >= 8) {
    AppendByte(stream, static_cast<std::uint8_t>(stream->bitBuffer & 0xFF));
    stream->bitBuffer >>= 8;
    stream->bitCount -= 8;
  }
}

void ResetRoots(GifStream* stream) {
  for (int i = 0; i < stream->tableSize; ++i) stream->encodeTable[i].firstChild = -1;
}

// The current string cannot grow by `x`: put out its code, define the extended string as
// entry nextCode (already linked into the trie by the caller) and start again from `x`.
void Emit(GifStream* stream, std::uint8_t x) {
  PutCode(stream, stream->pendingCode);
  GifEncodeEntry& entry = stream->encodeTable[stream->nextCode];
  entry.firstChild = -1;
  entry.nextSibling = -1;
  entry.suffix = x;
  stream->code = x;
  if (stream->nextCode >= (1 << stream->codeWidth)) {
    if (stream->codeWidth >= 12) {
      PutCode(stream, stream->clearCode);
      ResetRoots(stream);
      stream->nextCode = stream->codeBase - 1;
      stream->codeWidth = stream->codeSize;
    }
    stream->codeWidth += 1;
  }
  stream->nextCode += 1;
  WriteWholeBytes(stream);
}

}  // namespace

void LzwStartEncoder(GifStream* stream) {
  for (int i = 0; i < stream->tableSize; ++i) {
    stream->encodeTable[i].firstChild = -1;
    stream->encodeTable[i].nextSibling = -1;
    stream->encodeTable[i].suffix = static_cast<std::uint8_t>(i);
  }
  stream->clearCode = stream->tableSize;
  stream->endCode = stream->tableSize + 1;
  stream->codeBase = stream->nextCode = stream->tableSize + 2;
  stream->codeWidth = stream->codeSize + 1;
  stream->code = -1;
  stream->blockLength = 0;
  stream->bitBuffer = static_cast<std::uint32_t>(stream->clearCode);
  stream->bitCount = stream->codeWidth;
  stream->firstByte = 1;
}

int GifEncode(GifStream* stream, const std::uint8_t* indices, int count) {
  int i = 0;
  if (count > 0 && stream->firstByte == 1) {
    stream->code = indices[0];
    stream->firstByte = 0;
    i = 1;
  }
  GifEncodeEntry* table = stream->encodeTable;
  for (; i < count; ++i) {
    const std::uint8_t x = indices[i];
    stream->currentByte = x;
    stream->pendingCode = stream->code;
    GifEncodeEntry& current = table[stream->code];
    if (current.firstChild == -1) {
      current.firstChild = stream->nextCode;
      Emit(stream, x);
      continue;
    }
    int child = current.firstChild;
    while (table[child].suffix != x && table[child].nextSibling != -1) child = table[child].nextSibling;
    if (table[child].suffix == x) {
      stream->code = child;
      continue;
    }
    table[child].nextSibling = stream->nextCode;
    Emit(stream, x);
  }
  return stream->writeFailed ? -1 : 0;
}

void LzwFinishEncoder(GifStream* stream) {
  if (stream->code >= 0) PutCode(stream, stream->code);  // no index was ever fed otherwise
  PutCode(stream, stream->endCode);
  while (stream->bitCount > 0) {
    AppendByte(stream, static_cast<std::uint8_t>(stream->bitBuffer & 0xFF));
    stream->bitBuffer >>= 8;
    stream->bitCount -= 8;
  }
  FlushBlock(stream);
}
