#pragma once
// A writer that compresses its picture in bands of rows, a round of bands side by side, keeps
// its threads busy across rounds: while a round's bands are compressed, the round before is
// written to the file and the rows of the round after are made (RowSource::PlanAhead), all as
// tasks of one parallel loop on the writer's thread budget. The rounds' pieces live in two
// slots, the round compressed now in one and the round being written in the other.

#include <cstdint>
#include <functional>

#include "formats/RowSource.h"

struct BandRounds {
  std::int32_t bandRows;    // rows a band holds (the last may hold fewer)
  std::int32_t roundBands;  // bands compressed side by side; at least 1
};

// Compresses every band of `rows` with `compress(slot, band)` and writes them in order with
// `write(slot, firstBand, count)`, a round at a time on at most `threads` threads: the rows of
// a round are fetched before its bands are compressed and stay fetched until the next round's
// are. Writes are never run side by side, and a round is written only after it was compressed.
// False as soon as a fetch, a compress or a write fails.
bool RunBandRounds(RowSource& rows, const BandRounds& rounds, int threads,
                   const std::function<bool(int slot, std::int32_t band)>& compress,
                   const std::function<bool(int slot, std::int32_t firstBand, std::int32_t count)>& write);
