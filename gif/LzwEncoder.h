#pragma once
// The LZW coder behind GifWriteHeader, GifEncode and GifFinish.

#include "gif/GifStream.h"

// Resets the trie to the roots and queues the opening clear code.
void LzwStartEncoder(GifStream* stream);
// Puts out the current string and the end code, then the last, partly filled sub-block.
void LzwFinishEncoder(GifStream* stream);
