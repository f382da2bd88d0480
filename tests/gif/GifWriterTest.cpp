/*
 * Checks the bytes the GIF writer produces and that they decode back to the same indices. Small
 * pictures are compared with exact bytes, larger ones by walking the sub-blocks or by a round trip
 * through MemoryReader. The rest covers how rows are split over calls, two writers used in turn,
 * and a device that stops accepting data. The helpers find positions by assuming a global table
 * and at most one graphic control extension.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "GifTestSupport.h"

using namespace giftest;

namespace {

// Offset of the LZW minimum code size byte.
std::size_t DataStart(const Bytes& file) {
  // For the worked example with transparency: 13 + 12 table bytes + 8 extension bytes + 10
  // descriptor bytes = 43.
  const std::size_t table = 3u << ((file[10] & 7) + 1);
  std::size_t at = 13 + table;
  if (file[at] == 0x21) at += 8;
  return at + 10;
}

// The data sub-blocks' lengths, in order.
std::vector<int> SubBlockLengths(const Bytes& file) {
  std::vector<int> lengths;
  std::size_t at = DataStart(file) + 1;
  // Stops at the terminator, or at the end of a file that lacks one.
  while (at < file.size() && file[at] != 0) {
    lengths.push_back(file[at]);
    at += 1 + file[at];
  }
  return lengths;
}

TEST(GifWriterTest, WorkedExampleByteForByte) {
  const Bytes expected = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x91, 0x00, 0x00,
                          0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                          0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00,
                          0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01,
                          0x02, 0x03, 0x04, 0x62, 0x50, 0x00, 0x3B};
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(Write(WorkedExample(2)), expected);

  // Without a transparent index: GIF87a and no graphic control extension.
  Bytes twin(expected.begin(), expected.begin() + 25);
  // The first 25 bytes are header and table. Bytes 25 to 32, the extension, are left out, so 50
  // becomes 42.
  twin[4] = '7';
  twin.insert(twin.end(), expected.begin() + 33, expected.end());
  ASSERT_EQ(twin.size(), 42u);
  EXPECT_EQ(Write(WorkedExample(-1)), twin);
}

TEST(GifWriterTest, TableSizeFollowsColorCount) {
  struct Case {
    int colorCount;
    int bits;
    int screenFlags;
  };
  // The table has the first power of two above the colour count, at least 4 and at most 256
  // entries: 3 colours get 4, but 4 colours get 8. The screen flags hold bits - 1 in two fields,
  // so 3 bits give 0xA2.
  const Case cases[] = {{1, 2, 0x91}, {2, 2, 0x91}, {3, 2, 0x91}, {4, 3, 0xA2}, {7, 3, 0xA2},
                        {8, 4, 0xB3}, {128, 8, 0xF7}, {255, 8, 0xF7}, {256, 8, 0xF7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colorCount);
    EXPECT_EQ(GifTableBits(c.colorCount), c.bits);
    Picture p{2, 1, c.colorCount, {}, -1, {0, 0}};
    // The multiplier is odd, so entries differ and none is black; a black entry in the file can be
    // nothing but padding.
    for (int i = 0; i < c.colorCount; ++i) p.palette.push_back((0x010203u * static_cast<std::uint32_t>(i + 1)) & 0xFFFFFF);
    const Bytes file = Write(p);
    const std::size_t entries = std::size_t{1} << c.bits;
    // Guards the reads below, which go as far as the code size byte at descriptor + 10.
    ASSERT_GT(file.size(), 13 + 3 * entries + 11);
    EXPECT_EQ(file[10], c.screenFlags);
    // Entries past colorCount are black.
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint32_t expected = i < p.palette.size() ? p.palette[i] : 0;
      const std::uint32_t written = (file[13 + 3 * i] << 16) | (file[14 + 3 * i] << 8) | file[15 + 3 * i];
      ASSERT_EQ(written, expected) << i;
    }
    const std::size_t descriptor = 13 + 3 * entries;
    EXPECT_EQ(file[descriptor], 0x2C);
    // The value bits - 1 alone also means that the local table and interlace bits are clear.
    EXPECT_EQ(file[descriptor + 9], c.bits - 1);
    EXPECT_EQ(file[descriptor + 10], c.bits);
  }
}

TEST(GifWriterTest, HundredEqualIndices) {
  Picture p{100, 1, 2, {0x000000, 0xFFFFFF}, -1, Bytes(100, 0)};
  const Bytes file = Write(p);
  const Bytes data(file.begin() + static_cast<std::ptrdiff_t>(DataStart(file)), file.end());
  // After the clear code come 0 and the codes 6 to 17, strings of 1 to 13 zeros that make 91. Code
  // 13 adds the missing 9, and 5 ends the data.
  EXPECT_EQ(data, Bytes({0x02, 0x08, 0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0x63, 0x2B, 0x00, 0x3B}));
}

TEST(GifWriterTest, LongDataIsCutIntoFullSubBlocks) {
  const Bytes file = Write(RandomPicture(50, 40, 200, 7));
  const std::vector<int> lengths = SubBlockLengths(file);
  // Three blocks or more mean that at least two full ones are checked below.
  ASSERT_GT(lengths.size(), 2u);
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 255) << i;
  EXPECT_GE(lengths.back(), 1);
  EXPECT_LE(lengths.back(), 255);
}

TEST(GifWriterTest, RowSplitChangesOnlyTheSizes) {
  Picture wide = RandomPicture(60, 1, 5, 3);
  Picture tall = wide;
  // The indices stay the same and are now fed ten at a time, so strings must be able to run on
  // across calls.
  tall.width = 10;
  tall.height = 6;
  Bytes a = Write(wide, 1);  // one index per call
  const Bytes b = Write(tall);
  ASSERT_EQ(a.size(), b.size());
  // Screen and image descriptor sizes differ; nothing else does.
  const std::size_t descriptor = 13 + 3 * 8;
  // Width and height sit at bytes 6 to 9 of the file and at bytes 5 to 8 of the descriptor. Five
  // colours make a table of 8 entries, which puts the descriptor at 37.
  for (std::size_t at : {std::size_t{6}, descriptor + 5}) {
    a[at] = b[at];
    a[at + 1] = b[at + 1];
    a[at + 2] = b[at + 2];
    a[at + 3] = b[at + 3];
  }
  EXPECT_EQ(a, b);
}

TEST(GifWriterTest, FullTablesResetWithTwelveBitClearCodesAndDecodeBack) {
  for (int colors : {2, 16, 256}) {
    SCOPED_TRACE(colors);
    const Picture p = RandomPicture(1000, 1000, colors, static_cast<unsigned>(colors));
    MemoryReader reader(Write(p));
    ASSERT_TRUE(reader.ReadHeader());
    GifReader& s = *reader.reader;
    Bytes decoded;
    decoded.reserve(p.indices.size());
    int clearsAt12 = 0, otherClears = 0;
    while (!s.ended) {
      // Taken before the call, because a clear code sets the width back to its starting value.
      const int width = s.codeWidth;
      const std::span<const std::uint8_t> indices = GifDecode(s);
      // Clear codes read at 12 bits show that the writer waited for wide codes before it reset the
      // table.
      if (s.code == s.clearCode && !s.ended) (width == 12 ? clearsAt12 : otherClears) += 1;
      decoded.insert(decoded.end(), indices.begin(), indices.end());
    }
    EXPECT_GT(clearsAt12, 0);
    EXPECT_EQ(otherClears, 1);  // the opening one
    EXPECT_EQ(decoded, p.indices);
  }
}

TEST(GifWriterTest, WritersKeepTheirOwnState) {
  const Picture first = RandomPicture(300, 40, 256, 11);
  const Picture second = RandomPicture(300, 40, 3, 12);
  MemoryWriter a(first), b(second);
  ASSERT_TRUE(GifWriteHeader(a.writer()));
  ASSERT_TRUE(GifWriteHeader(b.writer()));
  // Rows go to the two writers in turn, so state shared between them would make a file differ from
  // the one written alone.
  for (std::size_t y = 0; y < 40; ++y) {
    ASSERT_TRUE(GifEncode(a.writer(), IndexRun(first.indices, 300 * y, 300)));
    ASSERT_TRUE(GifEncode(b.writer(), IndexRun(second.indices, 300 * y, 300)));
  }
  ASSERT_TRUE(GifFinish(a.writer()));
  ASSERT_TRUE(GifFinish(b.writer()));
  EXPECT_EQ(a.Close(), Write(first));
  EXPECT_EQ(b.Close(), Write(second));
}

// Takes bytes until the count behind the cookie is used up: with 100 left and 150 offered it takes
// 100. The counter must outlive the stream.
ssize_t RefuseAfterLimit(void* cookie, const char*, std::size_t size) {
  auto* left = static_cast<std::size_t*>(cookie);
  const std::size_t n = std::min(size, *left);
  *left -= n;
  return n == 0 ? -1 : static_cast<ssize_t>(n);
}

TEST(GifWriterTest, WriteErrorsAreReported) {
  const Picture p = RandomPicture(200, 200, 256, 5);
  // The limits stop the writer at the very start, inside the 768-byte colour table, and in the
  // pixel data.
  for (std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{5000}}) {
    SCOPED_TRACE(limit);
    std::size_t left = limit;
    cookie_io_functions_t io{nullptr, RefuseAfterLimit, nullptr, nullptr};
    std::FILE* file = fopencookie(&left, "w", io);
    ASSERT_NE(file, nullptr);
    // With a buffer, an error might not appear until fclose, after the results have been checked.
    setvbuf(file, nullptr, _IONBF, 0);  // every write reaches the device at once
    auto s = std::make_unique<GifWriter>();
    s->file = file;
    s->width = p.width;
    s->height = p.height;
    s->colorCount = p.colorCount;
    // Every call is made, as a caller that only looks at the end would make them.
    bool ok = GifWriteHeader(*s);
    // The call stands before && ok, so an earlier failure does not skip it.
    for (std::size_t y = 0; y < static_cast<std::size_t>(p.height); ++y)
      ok = GifEncode(*s, IndexRun(p.indices, static_cast<std::size_t>(p.width) * y, static_cast<std::size_t>(p.width))) && ok;
    ok = GifFinish(*s) && ok;
    EXPECT_FALSE(ok);
    // The flag must still be set after the calls that followed the failed write.
    EXPECT_TRUE(s->writeFailed);
    std::fclose(file);
  }
}

}  // namespace
