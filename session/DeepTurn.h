#pragma once
// A 16-bit picture saved to a format that keeps 16 bits is turned again for the save at 16
// bits: the rendering the screen shows (and the 8-bit formats are written from) reads the
// source narrowed to 8 bits.

#include <cstddef>
#include <cstdint>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"
#include "session/AppState.h"

// True when `format` writes a 16-bit sample format as it is.
bool WritesSixteenBits(const FileFormat& format);

// The open 16-bit source turned as the edit says and the rendering is set up, by the engine at
// 16 bits a sample (kBgra16); null when the source is not 16-bit, nothing is set up, or it
// does not fit (the reason is recorded).
BitmapPtr TurnAtSixteenBits(const AppState& state);

// One row of `width` 16-bit pixels of `channels` samples (B, G, R and perhaps A) laid over the
// opaque `color`: 3 samples a pixel at `out`. Straight alpha, each sample rounded once.
void CompositeRowSixteenBit(const std::uint8_t* in, std::size_t channels, std::size_t width, ColorRef color,
                            std::uint8_t* out);
