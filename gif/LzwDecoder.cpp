#include "gif/GifReader.h"

namespace {

// Data that cannot be decoded further (sub-blocks or file exhausted before the end code, a
// code the table does not hold) ends the image as its end code would: the caller fills the
// rest of the picture with the background index and is never left waiting for progress.
int EndData(GifStream* stream) {
  stream->ended = 1;
  return 0;
}

// Gathers bits until a whole code is there. False when the data runs out first.
bool GatherBits(GifStream* stream) {
  while (stream->bitCount < stream->codeWidth) {
    if (stream->blockRemaining == 0) {
      const int count = GifReadByte(stream);
      if (count == EOF || count == 0) return false;
      stream->blockRemaining = count;
    }
    const int b = GifReadByte(stream);
    if (b == EOF) return false;
    stream->bitBuffer += static_cast<std::uint32_t>(b) << stream->bitCount;
    stream->blockRemaining -= 1;
    stream->bitCount += 8;
  }
  return true;
}

// Copies the string of `code` to `out`, first byte first. Its length; 0 when the links do not
// lead to a root within the bounds of the tables (never for a table built by this decoder).
int WriteString(const GifStream* stream, int code, std::uint8_t* out, int room) {
  std::uint8_t stack[kGifOutputSize];
  int depth = 0;
  while (code >= 0) {
    if (code >= kGifTableEntries || depth == kGifOutputSize) return 0;
    const GifDecodeEntry& entry = stream->decodeTable[code];
    stack[depth++] = entry.suffix;
    code = entry.prefix;
  }
  if (depth > room) return 0;
  for (int i = 0; i < depth; ++i) out[i] = stack[depth - 1 - i];
  return depth;
}

void AddEntry(GifStream* stream, std::uint8_t firstByte) {
  if (stream->nextCode >= kGifMaxCodes) return;
  GifDecodeEntry& entry = stream->decodeTable[stream->nextCode];
  entry.prefix = stream->previousCode;
  entry.suffix = firstByte;
  if (stream->nextCode == stream->codeMask && stream->codeMask != kGifMaxCodes - 1) {
    stream->codeWidth += 1;
    stream->codeMask = (1 << stream->codeWidth) - 1;
  }
  stream->nextCode += 1;
}

}  // namespace

int GifDecode(GifStream* stream) {
  if (stream->ended == 1) {
    stream->output[0] = stream->backgroundIndex;
    return 1;
  }
  if (!GatherBits(stream)) return EndData(stream);

  stream->code = static_cast<std::int32_t>(stream->bitBuffer & static_cast<std::uint32_t>(stream->codeMask));
  stream->bitBuffer >>= stream->codeWidth;
  stream->bitCount -= stream->codeWidth;
  const int code = stream->code;

  if (code == stream->clearCode) {
    stream->codeWidth = stream->codeSize;
    stream->codeMask = (1 << stream->codeWidth) - 1;
    stream->nextCode = stream->codeBase + 2;
    stream->previousCode = -1;
    return 0;
  }
  if (code == stream->endCode) return EndData(stream);

  int n = 0;
  if (stream->previousCode == -1) {
    if (code >= stream->codeBase) return EndData(stream);  // not a root
    stream->output[0] = stream->decodeTable[code].suffix;
    n = 1;
  } else if (code < stream->nextCode) {
    n = WriteString(stream, code, stream->output, kGifOutputSize);
    if (n == 0) return EndData(stream);
    AddEntry(stream, stream->output[0]);
  } else if (code == stream->nextCode) {
    n = WriteString(stream, stream->previousCode, stream->output, kGifOutputSize - 1);
    if (n == 0) return EndData(stream);
    stream->output[n] = stream->output[0];
    n += 1;
    AddEntry(stream, stream->output[0]);
  } else {
    return EndData(stream);  // beyond the table
  }
  stream->previousCode = code;
  return n;
}
