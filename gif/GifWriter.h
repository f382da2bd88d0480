#pragma once
// Writing one GIF image: global colour table, optional transparency, LZW data, trailer.

#include <cstdint>

#include "gif/GifStream.h"

// Bit depth of the colour table for `colorCount` entries: 2 … 8.
int GifTableBits(int colorCount);

// Writes everything up to the LZW minimum code size and primes the encoder. The three calls
// return 0, or -1 once any byte could not be written (the file is then incomplete).
int GifWriteHeader(GifStream* stream);
// Feeds `count` (at least 1) palette indices; strings run on across calls.
int GifEncode(GifStream* stream, const std::uint8_t* indices, int count);
// Writes the last code, the end code, the last sub-block, the terminator and the trailer.
int GifFinish(GifStream* stream);
