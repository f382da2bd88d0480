#pragma once
// How many bands the PNG and TIFF writers compress side by side before writing their pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/RowSource.h"

// Enough bands a thread that the threads seldom wait for the slowest band, while the pieces
// waiting to be written stay bounded by about the compressed size of a round.
inline constexpr int kBandsPerThread = 16;
// Rows made as they are asked for (a rendering) are held only for a round, so a round of them
// is kept to about this many bytes and to two bands a thread (one thread waits for no other),
// and at least one band a thread.
inline constexpr std::size_t kMadeRoundBytes = std::size_t{32} << 20;
inline constexpr int kMadeBandsPerThread = 2;

inline std::int32_t BandsARound(const RowSource& rows, std::int32_t rowsPerBand, int threads) {
  if (rows.WholeBitmap() != nullptr) return threads * kBandsPerThread;
  const std::size_t bandSourceBytes =
      static_cast<std::size_t>(rowsPerBand) * static_cast<std::size_t>(rows.Width()) * rows.Format().BytesPerPixel();
  const std::size_t fit = kMadeRoundBytes / std::max<std::size_t>(bandSourceBytes, 1);
  return static_cast<std::int32_t>(std::clamp<std::size_t>(fit, static_cast<std::size_t>(threads),
                                                           static_cast<std::size_t>(threads) * kMadeBandsPerThread));
}
