/*
 * Drives the rounds with one parallel loop each, whose task numbers run through the write of the
 * round before, the bands to compress and the rows to make ahead. The end of a loop is the barrier
 * after which the slots change roles, so `compress` and `write` never use the same slot at once.
 */
#include "formats/detail/BandPipeline.h"

#include <algorithm>
#include <atomic>

#include "platform/WorkerPool.h"

bool RunBandRounds(RowSource& rows, const BandRounds& rounds, int threads,
                   const std::function<bool(int slot, std::int32_t band)>& compress,
                   const std::function<bool(int slot, std::int32_t firstBand, std::int32_t count)>& write) {
  const std::int32_t height = rows.Height();
  const std::int32_t bandRows = std::max(rounds.bandRows, 1);
  const std::int32_t bandCount = (height + bandRows - 1) / bandRows;
  const std::int32_t roundBands = std::max(rounds.roundBands, 1);
  // The rows of the round that starts at `band`.
  const auto rowsEnd = [&](std::int32_t band) {
    // With 100 rows, bands of 16 and rounds of 4, the round at band 0 ends at row 64 and the one
    // at band 4 at 100, not 128.
    return static_cast<std::int32_t>(std::min<std::int64_t>(height, std::int64_t{band + roundBands} * bandRows));
  };
  std::int32_t writeFirst = 0, writeCount = 0;  // the round compressed before, still to be written
  int slot = 0;
  for (std::int32_t first = 0; first < bandCount; first += roundBands, slot ^= 1) {
    const std::int32_t count = std::min(roundBands, bandCount - first);
    if (!rows.Fetch(first * bandRows, rowsEnd(first))) return false;
    const std::int32_t next = first + count;
    const int ahead = next < bandCount ? rows.PlanAhead(next * bandRows, rowsEnd(next)) : 0;
    const int writing = writeCount > 0 ? 1 : 0;
    std::atomic<bool> failed{false};
    RunParallel(threads, writing + count + ahead, [&](int task) {
      if (failed.load(std::memory_order_relaxed)) return;
      bool ok = true;
      if (task < writing) {
        ok = write(slot ^ 1, writeFirst, writeCount);
      } else if (task < writing + count) {
        ok = compress(slot, first + (task - writing));
      } else {
        rows.MakeAhead(task - writing - count);
      }
      if (!ok) failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load()) return false;
    writeFirst = first;
    writeCount = count;
  }
  // The loop flipped `slot` on leaving, so `slot ^ 1` is the last round's. A picture without rows
  // writes nothing and succeeds.
  return writeCount == 0 || write(slot ^ 1, writeFirst, writeCount);
}
