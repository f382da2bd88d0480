#pragma once
// Checked reads for the GIF reader: each says whether the file still had the bytes asked for,
// so that nothing past its end is ever taken for data.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

// The next byte, or nothing at the end of the file (or on a read error).
std::optional<std::uint8_t> GifReadByte(std::FILE* file);
// A 16-bit value, low byte first; nothing unless both bytes are there.
std::optional<std::uint16_t> GifReadWord(std::FILE* file);
// Fills `out` whole; false when the file ends first (`out` then holds what there was).
[[nodiscard]] bool GifReadBytes(std::FILE* file, std::span<std::uint8_t> out);
// Skips data sub-blocks up to and including their terminator; false when the file ends first.
[[nodiscard]] bool GifSkipSubBlocks(std::FILE* file);
