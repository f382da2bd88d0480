// Files that end inside the blocks before the image data. Every such cut is refused, and the
// transparent colour stays as it was: the colour table, the graphic control extension and the
// descriptors are never filled in from bytes the file does not have.

#include <gtest/gtest.h>

#include <string>

#include "GifTestSupport.h"
#include "gif/Gif.h"
#include "platform/Diagnostics.h"

using namespace giftest;

namespace {

constexpr ColorRef kUntouched = 0x5A5A5A5A;

// Screen with a global table, a graphic control extension marking index 1, an image with a
// local table, and the worked example's data.
Bytes WholeFile() {
  return GifBuilder()
      .Signature("GIF89a")
      .Screen(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})
      .GraphicControl(true, 1)
      .Image(3, 2, false, {0x102030, 0x405060})
      .Data(2, SubBlocks({0x04, 0x62, 0x50}))
      .Trailer()
      .bytes();
}

// Where the blocks of WholeFile start.
constexpr std::size_t kGlobalTable = 13, kGraphicControl = 25, kDescriptor = 33, kLocalTable = 43, kCodeSize = 49;

// Why the reader refuses WholeFile cut to `length` bytes: the block the file ends in.
std::string ExpectedMessage(std::size_t length) {
  if (length < 6) return "Image is not a GIF.\n";
  if (length < kGlobalTable) return "Unexpected end of file in the screen descriptor.\n";
  if (length < kGraphicControl) return "Unexpected end of file in the global colour table.\n";
  // Where an introducer should be, the end of the file reads as the byte 255.
  if (length == kGraphicControl) return "Expected ',' got \xff at 0x000019 in image 1\n";
  if (length == kGraphicControl + 1) return "Unexpected end of file in an extension.\n";  // no label
  if (length < kDescriptor) return "Unexpected end of file in a graphic control extension.\n";
  if (length == kDescriptor) return "Expected ',' got \xff at 0x000021 in image 1\n";
  if (length < kLocalTable) return "Unexpected end of file in the image descriptor.\n";
  if (length < kCodeSize) return "Unexpected end of file in the local colour table.\n";
  return "Unexpected end of file before the image data.\n";
}

class GifCutFileTest : public GifFileTest {};

TEST_F(GifCutFileTest, FixturesCutInsideTheColorTableAndTheGraphicControlAreRefused) {
  const std::string dir = std::string(SPINDRA_TEST_DATA) + "/gif/";
  // The first ends in the third entry of the global table; the second just after the packed
  // byte of the extension, whose transparency flag is set but whose index is missing.
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {{"cut-in-color-table.gif", "Unexpected end of file in the global colour table.\n"},
                        {"cut-in-graphic-control.gif", "Unexpected end of file in a graphic control extension.\n"}};
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    const Bytes file = ReadBytes(dir + name);
    ASSERT_FALSE(file.empty());
    ColorRef transparent = kUntouched;
    EXPECT_EQ(LoadGif(dir + name, &transparent), nullptr);
    EXPECT_EQ(transparent, kUntouched);
    MemoryReader reader(file);
    EXPECT_FALSE(reader.ReadHeader());
    EXPECT_EQ(reader.reader->message, message);
  }
}

TEST_F(GifCutFileTest, EveryCutBeforeTheImageDataIsRefused) {
  const Bytes whole = WholeFile();
  ASSERT_EQ(whole[kGraphicControl], 0x21);
  ASSERT_EQ(whole[kDescriptor], 0x2C);
  ASSERT_EQ(whole[kCodeSize], 2);
  ASSERT_EQ(kLocalTable - kDescriptor, 10u);
  ASSERT_EQ(kGraphicControl - kGlobalTable, 12u);
  for (std::size_t length = 0; length <= kCodeSize; ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    ColorRef transparent = kUntouched;
    EXPECT_EQ(Load(cut, &transparent), nullptr);
    EXPECT_EQ(transparent, kUntouched);
    MemoryReader reader(cut);
    EXPECT_FALSE(reader.ReadHeader());
    EXPECT_EQ(reader.reader->message, ExpectedMessage(length));
  }
  // With the code size there, the data decides: a file that ends where its first sub-block
  // would start holds no row, and is refused as ending early.
  (void)TakeShortRead();
  ColorRef transparent = kUntouched;
  EXPECT_EQ(Load(Bytes(whole.begin(), whole.begin() + kCodeSize + 1), &transparent), nullptr);
  EXPECT_EQ(transparent, kUntouched);
  const std::optional<ShortRead> read = TakeShortRead();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rowsRead, 0);
  EXPECT_EQ(read->rows, 2);
}

}  // namespace
