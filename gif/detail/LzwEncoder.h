#pragma once
// The LZW coder behind GifWriteHeader, GifEncode and GifFinish.

#include "gif/detail/GifWriter.h"

// Resets the trie to the roots and queues the opening clear code.
void LzwStartEncoder(GifWriter& writer);
// Puts out the current string and the end code, then the last, partly filled sub-block.
void LzwFinishEncoder(GifWriter& writer);
