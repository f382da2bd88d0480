#include <optional>

#include "gif/detail/GifInput.h"
#include "gif/detail/GifReader.h"

namespace {

// Data that cannot be decoded further (sub-blocks or file exhausted before the end code, a
// code the table does not hold) ends the image as its end code would: the caller fills the
// rest of the picture with the background index and is never left waiting for progress.
std::span<const std::uint8_t> EndData(GifReader& reader) {
  reader.ended = true;
  return {};
}

// Gathers bits until a whole code is there. False when the data runs out first.
bool GatherBits(GifReader& reader) {
  while (reader.bitCount < reader.codeWidth) {
    if (reader.blockRemaining == 0) {
      const std::optional<std::uint8_t> count = GifReadByte(reader.file);
      if (count == 0) reader.subBlocksEnded = true;
      if (!count || *count == 0) return false;
      reader.blockRemaining = *count;
    }
    const std::optional<std::uint8_t> b = GifReadByte(reader.file);
    if (!b) return false;
    reader.bitBuffer += static_cast<std::uint32_t>(*b) << reader.bitCount;
    reader.blockRemaining -= 1;
    reader.bitCount += 8;
  }
  return true;
}

int TakeCode(GifReader& reader) {
  reader.code = static_cast<std::int32_t>(reader.bitBuffer & static_cast<std::uint32_t>(reader.codeMask));
  reader.bitBuffer >>= reader.codeWidth;
  reader.bitCount -= reader.codeWidth;
  return reader.code;
}

// Copies the string of `code` to the start of `out`, first byte first. Its length; 0 when the
// links do not lead to a root within the bounds of the tables or the string does not fit
// (never for a table built by this decoder).
std::size_t WriteString(const GifReader& reader, int code, std::span<std::uint8_t> out) {
  std::array<std::uint8_t, kGifOutputSize> stack;
  std::size_t depth = 0;
  while (code >= 0) {
    if (code >= kGifTableEntries || depth == stack.size()) return 0;
    const GifDecodeEntry& entry = reader.decodeTable[static_cast<std::size_t>(code)];
    stack[depth++] = entry.suffix;
    code = entry.prefix;
  }
  if (depth > out.size()) return 0;
  for (std::size_t i = 0; i < depth; ++i) out[i] = stack[depth - 1 - i];
  return depth;
}

void AddEntry(GifReader& reader, std::uint8_t firstByte) {
  if (reader.nextCode >= kGifMaxCodes) return;
  reader.decodeTable[static_cast<std::size_t>(reader.nextCode)] = {reader.previousCode, firstByte};
  reader.nextCode += 1;
}

// After every code but the clear and end codes. For minimum code sizes 2 and up this widens
// just after the entry 2^width - 1 was made; for size 1 it also widens after the first code,
// since the roots, clear and end codes already fill the 2-bit codes.
void WidenWhenFull(GifReader& reader) {
  if (reader.nextCode > reader.codeMask && reader.codeWidth < kGifMaxCodeWidth) {
    reader.codeWidth += 1;
    reader.codeMask = (1 << reader.codeWidth) - 1;
  }
}

void Clear(GifReader& reader) {
  reader.codeWidth = reader.codeSize;
  reader.codeMask = (1 << reader.codeWidth) - 1;
  reader.nextCode = reader.codeBase + 2;
  reader.previousCode = -1;
}

// The indices of a code other than clear and end, with the table entry it implies; nothing
// (and the data ended) when the code cannot be decoded.
std::size_t Expand(GifReader& reader, int code) {
  const std::span<std::uint8_t> out(reader.output);
  if (reader.previousCode == -1) {
    if (code >= reader.codeBase) return 0;  // not a root
    out[0] = reader.decodeTable[static_cast<std::size_t>(code)].suffix;
    return 1;
  }
  std::size_t n = 0;
  if (code < reader.nextCode) {
    n = WriteString(reader, code, out);
  } else if (code == reader.nextCode) {
    // The code being defined: the previous string plus its own first byte.
    n = WriteString(reader, reader.previousCode, out.first(out.size() - 1));
    if (n != 0) out[n++] = out[0];
  }
  if (n != 0) AddEntry(reader, out[0]);
  return n;  // 0 also for a code beyond the table
}

}  // namespace

std::span<const std::uint8_t> GifDecode(GifReader& reader) {
  if (reader.ended) {
    reader.output[0] = reader.backgroundIndex;
    return std::span(reader.output).first(1);
  }
  if (!GatherBits(reader)) return EndData(reader);

  const int code = TakeCode(reader);
  if (code == reader.clearCode) {
    Clear(reader);
    return {};
  }
  if (code == reader.endCode) return EndData(reader);

  const std::size_t n = Expand(reader, code);
  if (n == 0) return EndData(reader);
  reader.previousCode = code;
  WidenWhenFull(reader);
  return std::span(reader.output).first(n);
}
