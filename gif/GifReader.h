#pragma once
// Reading the first image of a GIF file: the blocks up to its data, then its LZW codes.

#include "gif/GifStream.h"

// 0 once the stream is positioned at the first data sub-block of the first image with the
// decoder primed; -1 when the file is not a GIF or is malformed (`message` says why).
int GifReadHeader(GifStream* stream);

// Decodes one code and leaves n palette indices at the start of `output`; n may be 0. Once
// the data has ended (end code, or data that cannot be decoded further), every call yields
// the background index.
int GifDecode(GifStream* stream);
