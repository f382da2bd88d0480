#include "formats/detail/PngDeflateJoin.h"

#include <algorithm>
#include <new>

namespace {

// The inflated bytes are only walked over, into this much room at a time.
constexpr std::size_t kScratchBytes = 64 * 1024;
// zlib counts its input in 32 bits.
constexpr std::size_t kMaxStep = std::size_t{1} << 30;

}  // namespace

DeflateJoiner::~DeflateJoiner() {
  if (ready_) inflateEnd(&inflater_);
}

bool DeflateJoiner::FindFinalBlock(const std::uint8_t* data, std::size_t size, std::size_t* start,
                                   std::size_t* end) {
  if (!ready_) {
    ready_ = inflateInit2(&inflater_, -15) == Z_OK;
    if (!ready_) return false;
  } else if (inflateReset(&inflater_) != Z_OK) {
    return false;
  }
  if (!scratch_) {
    scratch_.reset(new (std::nothrow) std::uint8_t[kScratchBytes]);
    if (!scratch_) return false;
  }
  *start = 0;  // a stream of one block
  bool ended = false;
  std::size_t fed = 0;
  inflater_.avail_in = 0;
  for (;;) {
    if (inflater_.avail_in == 0 && fed < size) {
      const std::size_t step = std::min(size - fed, kMaxStep);
      inflater_.next_in = const_cast<Bytef*>(data + fed);
      inflater_.avail_in = static_cast<uInt>(step);
      fed += step;
    }
    inflater_.next_out = scratch_.get();
    inflater_.avail_out = static_cast<uInt>(kScratchBytes);
    const int result = inflate(&inflater_, Z_BLOCK);
    if (result == Z_STREAM_END) break;
    if (result == Z_BUF_ERROR && inflater_.avail_in == 0 && fed < size) continue;
    if (result != Z_OK) return false;
    // On a block boundary the low bits count the bits of the last byte read that are not
    // yet used; 64 says the block just ended was the final one.
    const int type = inflater_.data_type;
    if ((type & 128) != 0) {
      const std::size_t at = static_cast<std::size_t>(inflater_.total_in) * 8 - static_cast<std::size_t>(type & 7);
      if ((type & 64) != 0) {
        *end = at;
        ended = true;
      } else {
        *start = at;
      }
    }
  }
  return ended && inflater_.total_in == size;
}

bool DeflateJoiner::LeaveOpen(std::uint8_t* data, std::size_t* size) {
  std::size_t start = 0, end = 0;
  if (!FindFinalBlock(data, *size, &start, &end)) return false;
  data[start / 8] = static_cast<std::uint8_t>(data[start / 8] & ~(1u << (start % 8)));
  // The bits after the end-of-block code, zeros, begin the empty stored block's header (not
  // final, stored); when fewer than its three bits are left, a zero byte holds the rest.
  std::size_t at = *size;
  if (end % 8 != 0) data[end / 8] = static_cast<std::uint8_t>(data[end / 8] & ((1u << (end % 8)) - 1));
  if (at * 8 - end < 3) data[at++] = 0;
  // Length 0 and its complement.
  data[at++] = 0x00;
  data[at++] = 0x00;
  data[at++] = 0xFF;
  data[at++] = 0xFF;
  *size = at;
  return true;
}
