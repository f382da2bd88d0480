#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GifTestSupport.h"

using namespace giftest;

namespace {

// A file with one image of the given LZW data (already cut into sub-blocks).
Bytes FileWithData(int minimumCodeSize, const Bytes& subBlocks, int background = 0) {
  return GifBuilder()
      .Signature("GIF89a")
      .Screen(4, 4, {}, background)
      .Image(4, 4)
      .Data(minimumCodeSize, subBlocks)
      .Trailer()
      .bytes();
}

// Codes packed at the widths a decoder with minimum code size m uses, starting after a clear
// code (which is included): the width grows when the next free code reaches 2^width.
Bytes PackAtDecoderWidths(int m, const std::vector<int>& codes) {
  std::vector<std::pair<int, int>> packed;
  int width = m + 1;
  int nextCode = (1 << m) + 2;
  bool first = true;
  for (int code : codes) {
    packed.push_back({code, width});
    if (code == (1 << m)) {
      width = m + 1;
      nextCode = (1 << m) + 2;
      first = true;
      continue;
    }
    if (first) {
      first = false;
      continue;
    }
    if (nextCode < 4096) {
      ++nextCode;
      if (nextCode == (1 << width) && width < 12) ++width;
    }
  }
  return PackCodes(packed);
}

TEST(GifReadHeaderTest, AcceptsBothVersionsAndNothingElse) {
  struct Case {
    std::string signature;
    bool accepted;
  };
  const Case cases[] = {{"GIF87a", true}, {"GIF89a", true}, {"gif89a", false},
                        {"GIF88a", false}, {"GIF8", false},  {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    Bytes file(c.signature.begin(), c.signature.end());
    if (c.signature.size() == 6) {
      const Bytes rest = GifBuilder().Screen(1, 1, {0xFF0000, 0x00FF00}).Image(1, 1).Data(2, SubBlocks({0x44, 0x01})).bytes();
      file.insert(file.end(), rest.begin(), rest.end());
    }
    MemoryReader reader(file);
    EXPECT_EQ(reader.ReadHeader(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(reader.reader->message, "Image is not a GIF.\n");
    }
  }
}

TEST(GifReadHeaderTest, SeparatorMessageNamesTheByteAndThePositionAfterIt) {
  MemoryReader trailer(GifBuilder().Signature("GIF89a").Screen(1, 1, {}).Trailer().bytes());
  EXPECT_FALSE(trailer.ReadHeader());
  EXPECT_EQ(trailer.reader->message, "Expected ',' got ; at 0x00000e in image 1\n");

  // The end of the file is the byte 255.
  MemoryReader cut(GifBuilder().Signature("GIF87a").Screen(1, 1, {}).bytes());
  EXPECT_FALSE(cut.ReadHeader());
  EXPECT_EQ(cut.reader->message, "Expected ',' got \xff at 0x00000d in image 1\n");
}

TEST(GifReadHeaderTest, ScreenWithoutGlobalTable) {
  MemoryReader reader(GifBuilder().Signature("GIF89a").Screen(7, 5, {}, 3, /*sizeField=*/4).Image(2, 3).Data(2, SubBlocks({})).bytes());
  ASSERT_TRUE(reader.ReadHeader());
  EXPECT_EQ(reader.reader->colorCount, 32);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(reader.reader->palette[i], 0u) << i;
  EXPECT_EQ(reader.reader->backgroundIndex, 3);
  // The picture has the image's size, not the screen's.
  EXPECT_EQ(reader.reader->width, 2);
  EXPECT_EQ(reader.reader->height, 3);
  EXPECT_EQ(reader.reader->transparentIndex, -1);
}

TEST(GifReadHeaderTest, ExtensionsBeforeTheImage) {
  // The last graphic control extension with the flag set wins; others are skipped whole.
  MemoryReader reader(GifBuilder()
                          .Signature("GIF87a")
                          .Screen(1, 1, {0, 0xFFFFFF})
                          .GraphicControl(true, 5)
                          .Extension(0xFE, {"a comment", "in several", "sub-blocks"})
                          .Extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)})
                          .GraphicControl(false, 7)
                          .Image(1, 1)
                          .Data(2, SubBlocks({0x44, 0x01}))
                          .bytes());
  ASSERT_TRUE(reader.ReadHeader());
  EXPECT_EQ(reader.reader->transparentIndex, 5);
  EXPECT_EQ(reader.Decode(), Bytes({0}));
}

TEST(GifReadHeaderTest, LocalTableCoversOnlyItsOwnEntries) {
  std::vector<std::uint32_t> global(256);
  for (int i = 0; i < 256; ++i) global[i] = 0x010101u * static_cast<std::uint32_t>(i);
  const std::vector<std::uint32_t> local = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  MemoryReader reader(GifBuilder().Signature("GIF89a").Screen(1, 1, global).Image(1, 1, false, local).Data(2, SubBlocks({})).bytes());
  ASSERT_TRUE(reader.ReadHeader());
  EXPECT_EQ(reader.reader->colorCount, 256);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reader.reader->palette[i], local[i]);
  for (int i = 4; i < 256; ++i) ASSERT_EQ(reader.reader->palette[i], global[i]) << i;
}

TEST(GifReadHeaderTest, RefusesCodeSizesTheTableCannotHoldAndCutExtensions) {
  struct Case {
    const char* name;
    Bytes file;
    bool accepted;
  };
  const Bytes start = GifBuilder().Signature("GIF89a").Screen(2, 2, {0, 0xFFFFFF}).bytes();
  const Bytes image = GifBuilder().Image(2, 2).bytes();
  auto with = [&](const Bytes& tail) {
    Bytes f = start;
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  Bytes imageWith11 = image, imageWith12 = image, imageAtEnd = image;
  imageWith11.insert(imageWith11.end(), {11, 0});
  imageWith12.insert(imageWith12.end(), {12, 0});
  Bytes imageWith0 = image, imageWith1 = image;
  imageWith0.insert(imageWith0.end(), {0, 0});
  imageWith1.insert(imageWith1.end(), {1, 0});
  const Case cases[] = {
      {"code size 0", with(imageWith0), false},
      {"code size 1", with(imageWith1), true},
      {"code size 11", with(imageWith11), true},
      {"code size 12", with(imageWith12), false},
      {"code size 255", with([&] { Bytes b = image; b.push_back(255); return b; }()), false},
      {"end of file for the code size", with(imageAtEnd), false},
      {"end of file in a comment", with({0x21, 0xFE, 5, 'a', 'b'}), false},
      {"end of file before a comment's terminator", with({0x21, 0xFE, 2, 'a', 'b'}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReader reader(c.file);
    EXPECT_EQ(reader.ReadHeader(), c.accepted);
  }
}

struct DecodeCase {
  const char* name;
  int minimumCodeSize;
  Bytes subBlocks;
  Bytes indices;
};

TEST(GifDecodeTest, DecodesCodeStreams) {
  const DecodeCase cases[] = {
      // Codes 4, 0, 0, 1 at 3 bits, then 6, 0, 5 at 4 bits.
      {"worked example", 2, SubBlocks({0x04, 0x62, 0x50}), {0, 0, 1, 0, 0, 0}},
      // 6 is the code being defined: the previous string plus its own first byte.
      {"code equal to the next code", 2, SubBlocks(PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}})), {1, 1, 1}},
      // The clear code comes at 4 bits; what follows is read at 3 bits again with a fresh table.
      {"clear in mid-stream", 2,
       SubBlocks(PackCodes({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {4, 4}, {2, 3}, {2, 3}, {6, 3}, {5, 4}})),
       {0, 1, 0, 1, 2, 2, 2, 2}},
      {"end right after clear", 2, SubBlocks(PackCodes({{4, 3}, {5, 3}, {0, 3}})), {}},
      // The roots, clear and end codes fill the 2-bit codes: the width grows to 3 right after
      // the first code, then as for the other sizes.
      {"minimum code size 1", 1, SubBlocks(PackCodes({{2, 2}, {0, 2}, {1, 3}, {4, 3}, {6, 3}, {3, 3}})), {0, 1, 0, 1, 0, 1, 0}},
      {"minimum code size 8", 8, SubBlocks(PackCodes({{256, 9}, {200, 9}, {7, 9}, {258, 9}, {257, 9}})), {200, 7, 200, 7}},
      // Broken data ends the image as the end code would.
      {"first code after clear not a root", 2, SubBlocks(PackCodes({{4, 3}, {6, 3}, {0, 3}})), {}},
      {"code above the next code", 2, SubBlocks(PackCodes({{4, 3}, {0, 3}, {7, 3}, {0, 3}})), {0}},
      {"sub-blocks end before the end code", 3, SubBlocks(PackCodes({{8, 4}, {0, 4}, {1, 4}, {2, 4}})), {0, 1, 2}},
      {"file ends inside a sub-block", 2, {5, 0x04, 0x62}, {0, 0, 1, 0, 0}},
      {"file ends at the first count", 2, {}, {}},
      {"empty data", 2, {0}, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = GifBuilder().Signature("GIF89a").Screen(4, 4, {}, 9).Image(4, 4).Data(c.minimumCodeSize, c.subBlocks).bytes();
    MemoryReader reader(file);
    ASSERT_TRUE(reader.ReadHeader());
    EXPECT_EQ(reader.Decode(), c.indices);
    ASSERT_TRUE(reader.reader->ended);
    // Once ended, every call yields the background index.
    for (int i = 0; i < 3; ++i) {
      const std::span<const std::uint8_t> indices = GifDecode(*reader.reader);
      ASSERT_EQ(indices.size(), 1u);
      EXPECT_EQ(indices[0], 9);
    }
  }
}

TEST(GifDecodeTest, FullTableKeepsTwelveBitCodes) {
  // Code 0 again and again fills entries 6 … 4095 (each the string 0 0); then 4095 and 3 come at
  // 12 bits with the table full, and the end code.
  std::vector<int> codes = {4, 0};
  for (int entry = 6; entry < 4096; ++entry) codes.push_back(0);
  codes.push_back(4095);
  codes.push_back(3);
  codes.push_back(5);
  MemoryReader reader(FileWithData(2, SubBlocks(PackAtDecoderWidths(2, codes))));
  ASSERT_TRUE(reader.ReadHeader());
  Bytes expected(4091, 0);
  expected.insert(expected.end(), {0, 0, 3});
  EXPECT_EQ(reader.Decode(), expected);
  EXPECT_EQ(reader.reader->nextCode, 4096);
  EXPECT_EQ(reader.reader->codeWidth, 12);
}

TEST(GifDecodeTest, LongStringsComeOutWholeInOneCall) {
  // Each code is the one being defined, so the strings grow by one: 0, 00, 000, …
  std::vector<int> codes = {4, 0};
  for (int code = 6; code < 4096; ++code) codes.push_back(code);
  codes.push_back(5);
  MemoryReader reader(FileWithData(2, SubBlocks(PackAtDecoderWidths(2, codes))));
  ASSERT_TRUE(reader.ReadHeader());
  EXPECT_TRUE(GifDecode(*reader.reader).empty());  // clear
  for (int length = 1; length <= 4091; ++length) {
    const std::span<const std::uint8_t> indices = GifDecode(*reader.reader);
    ASSERT_EQ(indices.size(), static_cast<std::size_t>(length));
    for (const std::uint8_t index : indices) ASSERT_EQ(index, 0);
  }
  EXPECT_TRUE(GifDecode(*reader.reader).empty());
  EXPECT_TRUE(reader.reader->ended);
}

}  // namespace
