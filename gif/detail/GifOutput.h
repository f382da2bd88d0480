#pragma once
// Byte-level writes for the GIF writer. Each sets `writeFailed` when the stream does not take
// every byte.

#include <cstdint>
#include <span>
#include <string_view>

#include "gif/detail/GifWriter.h"

void GifWriteByte(GifWriter& writer, std::uint8_t value);
// Low byte first.
void GifWrite16(GifWriter& writer, std::uint16_t value);
// Retries a partial write from the first byte not yet out; gives up when the stream takes
// nothing at all.
void GifWriteBlock(GifWriter& writer, std::span<const std::uint8_t> data);
// The characters of `text`, at most 255 of them.
void GifWriteString(GifWriter& writer, std::string_view text);
