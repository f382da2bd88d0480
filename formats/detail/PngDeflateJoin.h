#pragma once
// Raw deflate streams made one by one by a compressor that ends each with a final block
// (libdeflate), joined into one stream: every stream but the last has its final block's flag
// cleared and is closed on a byte boundary by an empty stored block, as a sync flush closes a
// stream, so that the next stream's first block follows it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <zlib.h>

class DeflateJoiner {
 public:
  DeflateJoiner() = default;
  ~DeflateJoiner();
  DeflateJoiner(const DeflateJoiner&) = delete;
  DeflateJoiner& operator=(const DeflateJoiner&) = delete;

  // Leaves the whole raw deflate stream in `data` (`*size` bytes, with room for kExtraBytes
  // more) open for another to follow, and sets `*size` to its new length. False, with the
  // bytes unchanged, when they are not one whole stream or memory ran out.
  bool LeaveOpen(std::uint8_t* data, std::size_t* size);

  static constexpr std::size_t kExtraBytes = 5;

 private:
  // Where the final block's header starts and where its end-of-block code ends, in bits from
  // the first byte, found by inflating the stream (zlib stops at every block boundary when
  // asked).
  bool FindFinalBlock(const std::uint8_t* data, std::size_t size, std::size_t* start, std::size_t* end);

  z_stream inflater_{};
  bool ready_ = false;
  std::unique_ptr<std::uint8_t[]> scratch_;
};
