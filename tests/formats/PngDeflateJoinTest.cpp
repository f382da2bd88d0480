// Whole deflate streams, each ending with a final block, joined into one: every kind of last
// block (stored, fixed, dynamic) and every number of bits left in its last byte must lead
// into the next stream, and anything that is not one whole stream is refused untouched.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "formats/detail/PngDeflateJoin.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

ByteVector Compress(const ByteVector& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  ByteVector out(libdeflate_deflate_compress_bound(compressor, data.size()) + DeflateJoiner::kExtraBytes);
  const std::size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  out.resize(size);
  return out;
}

// The raw deflate stream inflated; empty unless it is one whole stream.
ByteVector InflateRaw(const ByteVector& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  ByteVector out;
  std::uint8_t buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : ByteVector{};
}

// Words from a small vocabulary with numbers between: matches of every length, and enough
// change along the way that the compressor starts new blocks.
ByteVector Text(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"turn ", "picture ", "band ", "row ", "stream ", "zlib ", "pixel "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += kWords[random() % 7];
    if (random() % 4 == 0) text += std::to_string(random() % (1 + text.size() / 64));
  }
  text.resize(size);
  return ByteVector(text.begin(), text.end());
}

ByteVector Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  ByteVector bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

struct Joined {
  ByteVector stream, expected;
  int shortTails = 0, longTails = 0;  // streams that needed a byte for the stored header, and not
};

// Joins the pieces compressed at `level`, all but the last left open.
Joined Join(const std::vector<ByteVector>& pieces, int level) {
  Joined joined;
  DeflateJoiner joiner;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ByteVector part = Compress(pieces[i], level);
    if (i + 1 < pieces.size()) {
      const std::size_t compressed = part.size();
      std::size_t size = compressed;
      part.resize(compressed + DeflateJoiner::kExtraBytes);
      EXPECT_TRUE(joiner.LeaveOpen(part.data(), &size)) << "piece " << i;
      (size == compressed + 5 ? joined.shortTails : joined.longTails) += 1;
      part.resize(size);
    }
    joined.stream.insert(joined.stream.end(), part.begin(), part.end());
    joined.expected.insert(joined.expected.end(), pieces[i].begin(), pieces[i].end());
  }
  return joined;
}

TEST(PngDeflateJoin, JoinedStreamsInflateToTheirBytesInOrder) {
  // Blocks of every kind end a piece: a single byte, noise (stored), runs of one byte, text of
  // many dynamic blocks; at the fastest, the default and the slowest level.
  const std::vector<ByteVector> pieces = {ByteVector{42}, Noise(70000, 1), ByteVector(300000, 7), Text(2 << 20, 2),
                                          Text(5000, 3), Noise(3, 4)};
  for (int level : {1, 6, 12}) {
    const Joined joined = Join(pieces, level);
    EXPECT_TRUE(InflateRaw(joined.stream) == joined.expected) << "level " << level;
  }
}

TEST(PngDeflateJoin, EveryTailLengthLeadsIntoTheNextStream) {
  // Short texts end their last code at every bit of a byte; both ways of adding the empty
  // stored block must come up.
  std::vector<ByteVector> pieces;
  for (unsigned i = 0; i < 64; ++i) pieces.push_back(Text(100 + 37 * i, 10 + i));
  const Joined joined = Join(pieces, 6);
  EXPECT_TRUE(InflateRaw(joined.stream) == joined.expected);
  EXPECT_GT(joined.shortTails, 0);
  EXPECT_GT(joined.longTails, 0);
}

TEST(PngDeflateJoin, RefusesWhatIsNotOneWholeStreamAndLeavesItAlone) {
  const ByteVector whole = Compress(Text(100000, 5), 6);
  ByteVector truncated(whole.begin(), whole.end() - 3);
  ByteVector trailing = whole;
  trailing.push_back(0x55);
  ByteVector damaged = whole;
  damaged[0] |= 0x06;  // block type 3, which does not exist
  for (ByteVector* bytes : {&truncated, &trailing, &damaged}) {
    const ByteVector before = *bytes;
    std::size_t size = bytes->size();
    bytes->resize(size + DeflateJoiner::kExtraBytes);
    DeflateJoiner joiner;
    EXPECT_FALSE(joiner.LeaveOpen(bytes->data(), &size));
    EXPECT_EQ(size, before.size());
    EXPECT_TRUE(ByteVector(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(before.size())) == before);
  }
}

}  // namespace
