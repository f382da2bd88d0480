#pragma once
// How many threads the readers and writers may spread one picture's pixels over.

// 0 (the default) means one per core; 1 keeps every codec on the calling thread.
void SetCodecThreadCount(int count);
// The setting resolved to a number of threads (at least 1).
int CodecThreadCount();
