/*
 * Reads bytes, little-endian words and blocks from a GIF's stream, reporting a failed or short
 * read as an empty value or false.
 */
#include "gif/detail/GifInput.h"

std::optional<std::uint8_t> GifReadByte(std::FILE* file) {
  const int c = std::fgetc(file);
  if (c == EOF) return std::nullopt;
  return static_cast<std::uint8_t>(c);
}

std::optional<std::uint16_t> GifReadWord(std::FILE* file) {
  const std::optional<std::uint8_t> low = GifReadByte(file);
  if (!low) return std::nullopt;
  const std::optional<std::uint8_t> high = GifReadByte(file);
  if (!high) return std::nullopt;
  // Low byte first: 0x2C then 0x01 gives 0x012C, which is 300.
  return static_cast<std::uint16_t>(*low | (*high << 8));
}

bool GifReadBytes(std::FILE* file, std::span<std::uint8_t> out) {
  return std::fread(out.data(), 1, out.size(), file) == out.size();
}

bool GifSkipSubBlocks(std::FILE* file) {
  for (;;) {
    const std::optional<std::uint8_t> count = GifReadByte(file);
    if (!count) return false;
    // A count of 0 ends the chain, leaving the stream just after it.
    if (*count == 0) return true;
    for (int i = 0; i < *count; ++i)
      if (!GifReadByte(file)) return false;
  }
}
