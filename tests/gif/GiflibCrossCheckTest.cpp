// giflib as an independent decoder of what we write and encoder of what we read.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <random>
#include <vector>

#include "GifTestSupport.h"
#include "gif/Gif.h"

using namespace giftest;

namespace {

// What giflib makes of the first image of a file. The other fields mean something only when ok is
// true; transparentIndex stays -1 when the file names no transparent colour.
struct GiflibImage {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> colors;  // 0xRRGGBB of the map the first image uses
  int transparentIndex = -1;
  Bytes indices;  // top row first, de-interlaced
};

// Every failure ends in ok == false rather than a test failure here, so callers assert ok before
// they index colors or indices. DGifSlurp reads the whole file and puts interlaced rows back in
// order, which is why the raster can be compared directly with a top-first picture.
GiflibImage ReadWithGiflib(const std::string& path) {
  GiflibImage out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return out;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    out.width = image.ImageDesc.Width;
    out.height = image.ImageDesc.Height;
    // A local table replaces the screen's table for its image, so it is looked for first. With
    // neither, the loop below is skipped and colors stays empty.
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (int i = 0; map != nullptr && i < map->ColorCount; ++i)
      out.colors.push_back((map->Colors[i].Red << 16) | (map->Colors[i].Green << 8) | map->Colors[i].Blue);
    GraphicsControlBlock gcb;
    // The call fails when image 0 has no graphics control extension, and the -1 default then
    // stands. An extension without a transparent colour gives -1 as well, giflib's own value for
    // none.
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) out.transparentIndex = gcb.TransparentColor;
    // The raster belongs to gif and goes away with DGifCloseFile below, so it has to be copied
    // before that.
    out.indices.assign(image.RasterBits, image.RasterBits + static_cast<std::size_t>(out.width) * out.height);
    out.ok = true;
  }
  DGifCloseFile(gif, &error);
  return out;
}

// The description of a file for giflib to write. indices needs width * height entries, each within
// the table that applies: the local one if there is one, otherwise the global one.
struct GiflibPicture {
  int width, height;
  std::vector<std::uint32_t> global;  // empty: none
  std::vector<std::uint32_t> local;   // empty: none
  bool interlaced;
  int transparentIndex;
  Bytes indices;  // top row first
};

// GifMakeMapObject copies the entries, so the vector may die here, but it returns null unless the
// count is a power of two. Each cast keeps the low eight bits: 0x123456 gives 0x12, then 0x1234
// cut to 0x34, then 0x56.
ColorMapObject* MakeMap(const std::vector<std::uint32_t>& colors) {
  std::vector<GifColorType> entries;
  for (std::uint32_t c : colors)
    entries.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// Fills in giflib's in-memory record of a one-image file and lets EGifSpew write it in one go. The
// screen has the size of the image, which sits at its top left corner.
bool WriteWithGiflib(const std::string& path, const GiflibPicture& p) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  gif->SWidth = p.width;
  gif->SHeight = p.height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  gif->SColorMap = p.global.empty() ? nullptr : MakeMap(p.global);
  // This appends an empty record as image 0. It must come before the extension is attached below,
  // since that call addresses the image by its number.
  SavedImage* image = GifMakeSavedImage(gif, nullptr);
  image->ImageDesc = {0, 0, p.width, p.height, p.interlaced, p.local.empty() ? nullptr : MakeMap(p.local)};
  // The raster comes from malloc because it is released with free at the end, like the memory
  // giflib allocates itself.
  image->RasterBits = static_cast<GifByteType*>(malloc(p.indices.size()));
  std::memcpy(image->RasterBits, p.indices.data(), p.indices.size());
  if (p.transparentIndex >= 0) {
    // The fields are disposal, user input flag, delay and transparent index. For a negative index
    // no extension is written at all, so the reader is also tested on files without one.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, p.transparentIndex};
    EGifGCBToSavedExtension(&gcb, gif, 0);
  }
  // EGifSpew closes the file and frees the record, but not the tables and images hung on it.
  ColorMapObject* global = gif->SColorMap;
  // Both pointers are taken before EGifSpew, because gif must not be read after it.
  SavedImage* images = gif->SavedImages;
  const bool ok = EGifSpew(gif) == GIF_OK;
  // What hangs on the image goes first and the image array last, since the pointers are read from
  // that array. GifFreeMapObject and GifFreeExtensions accept null, so absent tables and a missing
  // extension need no test.
  GifFreeMapObject(images->ImageDesc.ColorMap);
  GifFreeExtensions(&images->ExtensionBlockCount, &images->ExtensionBlocks);
  free(images->RasterBits);
  free(images);
  GifFreeMapObject(global);
  return ok;
}

// LZW codes for `indices` with the given minimum code size, made independently of our writer
// (which, like giflib's, never writes a size below 2): a code's width grows as soon as the
// entry just made needs the wider one, and a full table is cleared.
Bytes EncodeLzw(int minimumCodeSize, const Bytes& indices) {
  // Size 1 gives roots 0 and 1, clear 2, end 3, and 4 as the first free code with a starting width
  // of 2. For indices 0 0 0 the codes are 2 and 0 in two bits, then 4 (the string 0 0) and 3 in
  // three bits. The input must not be empty, as at(0) throws.
  const int roots = 1 << minimumCodeSize, clear = roots, end = roots + 1;
  std::map<std::pair<int, int>, int> table;  // (string, next index) -> code
  int nextCode = roots + 2, width = minimumCodeSize + 1;
  std::vector<std::pair<int, int>> codes = {{clear, width}};
  int current = indices.at(0);
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const auto known = table.find({current, indices[i]});
    if (known != table.end()) {
      // The string so far plus this index is already in the table, so it grows and nothing is
      // written yet.
      current = known->second;
      continue;
    }
    codes.push_back({current, width});
    // Codes have at most 12 bits, so 4095 is the last one given out. The clear code is still
    // written in the old width; only the codes after it start again at the small one.
    if (nextCode == 4096) {
      codes.push_back({clear, width});
      table.clear();
      nextCode = roots + 2;
      width = minimumCodeSize + 1;
    } else {
      table[{current, indices[i]}] = nextCode;
      // Code 4 is the first that does not fit in two bits, so making it widens the codes that
      // follow. The code pushed just above keeps its old width.
      if (nextCode == (1 << width)) ++width;
      ++nextCode;
    }
    current = indices[i];
  }
  // The loop writes a string only when the next index breaks it, so the last one is still pending
  // here.
  codes.push_back({current, width});
  codes.push_back({end, width});
  return PackCodes(codes);
}

class GiflibCrossCheckTest : public TempDirTest {};

// giflib's result is compared with the known indices first, which shows that the hand-made file is
// valid; only then is LoadGif held to the same pixels.
TEST_F(GiflibCrossCheckTest, MinimumCodeSizeOneLoadsAsGiflibDecodesIt) {
  std::mt19937 rng(13);
  struct Case {
    const char* name;
    int width, height;
    bool random;
  };
  // The random picture fills the table several times over; the plain one makes long strings.
  const Case cases[] = {{"3 x 2", 3, 2, true}, {"random", 300, 200, true}, {"all zero", 200, 150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes indices(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0);
    // Only 0 and 1 are roots at this code size, so the indices are kept to one bit.
    if (c.random)
      for (auto& x : indices) x = static_cast<std::uint8_t>(rng() & 1);
    const std::vector<std::uint32_t> palette = {0x123456, 0xFEDCBA};
    const std::string path = Path("size1.gif");
    WriteBytes(path, GifBuilder()
                         .Signature("GIF89a")
                         .Screen(c.width, c.height, palette)
                         .Image(c.width, c.height)
                         .Data(1, SubBlocks(EncodeLzw(1, indices)))
                         .Trailer()
                         .bytes());
    const GiflibImage g = ReadWithGiflib(path);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.indices, indices);  // the file is what it should be

    ColorRef transparent = 0;
    BitmapPtr b = LoadGif(path, &transparent);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->width, c.width);
    ASSERT_EQ(b->height, c.height);
    // The file has no graphics control extension, so no transparent colour may be reported and
    // every pixel is expected with alpha 255.
    EXPECT_EQ(transparent, kNoColor);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t expected = 0xFF000000u | g.colors[g.indices[static_cast<std::size_t>(y) * c.width + x]];
        std::uint32_t ours;
        std::memcpy(&ours, b->MemoryRow(y) + 4 * x, 4);
        ASSERT_EQ(ours, expected) << x << "," << y;
      }
  }
}

TEST_F(GiflibCrossCheckTest, GiflibDecodesWhatOurWriterWrites) {
  struct Case {
    int width, height, colors, transparentIndex;
  };
  // The large pictures fill the code table many times over.
  const Case cases[] = {{1, 1, 1, -1}, {3, 2, 3, 2}, {17, 9, 4, -1}, {255, 3, 16, 7}, {400, 300, 256, 255}, {1000, 1000, 256, -1}, {1000, 1000, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << c.colors);
    // The seed comes from the case itself, so a failing picture can be made again.
    Picture p = RandomPicture(c.width, c.height, c.colors, static_cast<unsigned>(c.width + c.colors));
    p.transparentIndex = c.transparentIndex;
    const std::string path = Path("ours.gif");
    WriteBytes(path, Write(p));
    const GiflibImage g = ReadWithGiflib(path);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.transparentIndex, c.transparentIndex);
    // GIF tables have a power of two entries, so 3 colours occupy 4. The file's table may thus be
    // longer than the palette, and only the palette's own entries are compared.
    for (int i = 0; i < c.colors; ++i) EXPECT_EQ(g.colors[static_cast<std::size_t>(i)], p.palette[static_cast<std::size_t>(i)]);
    EXPECT_EQ(g.indices, p.indices);
  }
}

TEST_F(GiflibCrossCheckTest, SavedPictureLoadsAlikeInGiflibAndInOurReader) {
  std::mt19937 rng(9);
  const int width = 120, height = 80;
  BitmapPtr b = CreateBitmap(width, height, 32);
  for (int i = 0; i < width * height; ++i) {
    // The product can pass 24 bits and reach the alpha byte: 126 * 0x20509 still fits, but 127 *
    // 0x20509 is 0x1007F77. Pixels whose first term is 0 therefore have alpha 0 to 3, the others
    // 255. Those with alpha 1 to 3 must come back opaque, as the last check of this test demands.
    const std::uint32_t w = (rng() % 7 == 0 ? 0u : 0xFF000000u) | (rng() % 500) * 0x20509u;
    std::memcpy(b->pixels.data() + 4 * i, &w, 4);
  }
  const std::string path = Path("saved.gif");
  // A ColorRef has red in its lowest byte, so this is 0x008080 in the order of the table. The two
  // differ, so exchanging red and blue would show.
  ASSERT_TRUE(SaveGif(path, *b, 0x00808000));
  const GiflibImage g = ReadWithGiflib(path);
  ASSERT_TRUE(g.ok);
  ColorRef transparent = 0;
  BitmapPtr loaded = LoadGif(path, &transparent);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(transparent, 0x00808000);
  ASSERT_GE(g.transparentIndex, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int index = g.indices[static_cast<std::size_t>(y) * width + x];
      // A transparent pixel keeps the table's colour and loses only its alpha.
      const std::uint32_t expected = g.colors[static_cast<std::size_t>(index)] | (index == g.transparentIndex ? 0u : 0xFF000000u);
      std::uint32_t ours;
      std::memcpy(&ours, loaded->MemoryRow(y) + 4 * x, 4);
      ASSERT_EQ(ours, expected) << x << "," << y;
      // Fully transparent pixels and only they take the transparent index.
      std::uint32_t original;
      // The source is addressed by picture row from the bottom, while y counts from the top, hence
      // height - 1 - y.
      std::memcpy(&original, b->RowFromBottom(height - 1 - y) + 4 * x, 4);
      ASSERT_EQ(index == g.transparentIndex, (original >> 24) == 0) << x << "," << y;
    }
}

TEST_F(GiflibCrossCheckTest, OurReaderLoadsWhatGiflibWrites) {
  std::mt19937 rng(5);
  auto colours = [&](int n) {
    std::vector<std::uint32_t> c(static_cast<std::size_t>(n));
    for (auto& x : c) x = rng() & 0xFFFFFF;
    return c;
  };
  struct Case {
    const char* name;
    int width, height, globalSize, localSize;
    bool interlaced;
    int transparentIndex;
  };
  // Table sizes are powers of two, as MakeMap needs, or 0 for no table. With 3 rows the interlace
  // passes start at rows 0, 4, 2 and 1, so the second is empty and the rows are stored as 0, 2, 1.
  const Case cases[] = {
      {"plain", 37, 23, 256, 0, false, -1},           {"interlaced", 41, 29, 16, 0, true, -1},
      {"interlaced, 3 rows", 5, 3, 4, 0, true, -1},   {"transparent", 30, 20, 8, 0, false, 5},
      {"local table only", 25, 11, 0, 32, false, 3},  {"local over global", 19, 33, 256, 4, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GiflibPicture p{c.width, c.height, colours(c.globalSize), colours(c.localSize), c.interlaced, c.transparentIndex, {}};
    // Indices are drawn from the table that applies to the image, so none points past its end.
    const int used = c.localSize > 0 ? c.localSize : c.globalSize;
    for (int i = 0; i < c.width * c.height; ++i) p.indices.push_back(static_cast<std::uint8_t>(rng() % used));
    const std::string path = Path("theirs.gif");
    ASSERT_TRUE(WriteWithGiflib(path, p));
    MemoryReader header(ReadBytes(path));
    ASSERT_TRUE(header.ReadHeader());
    // Bit 0x40 of the descriptor is the interlace flag. Checking it makes sure that the interlaced
    // cases really put such a file before LoadGif.
    ASSERT_EQ((header.reader->imageFlags & 0x40) != 0, c.interlaced);

    ColorRef transparent = 0;
    BitmapPtr b = LoadGif(path, &transparent);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->width, c.width);
    ASSERT_EQ(b->height, c.height);
    // A local table covers the first entries of the global one.
    std::vector<std::uint32_t> palette = p.global;
    palette.resize(256, 0);
    std::copy(p.local.begin(), p.local.end(), palette.begin());
    if (c.transparentIndex >= 0) {
      const std::uint32_t t = palette[static_cast<std::size_t>(c.transparentIndex)];
      // Exchanges red and blue to get a ColorRef: 0x123456 becomes 0x563412.
      EXPECT_EQ(transparent, static_cast<ColorRef>(((t >> 16) & 0xFF) | (t & 0xFF00) | ((t & 0xFF) << 16)));
    } else {
      EXPECT_EQ(transparent, kNoColor);
    }
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int index = p.indices[static_cast<std::size_t>(y) * c.width + x];
        const std::uint32_t expected = palette[static_cast<std::size_t>(index)] | (index == c.transparentIndex ? 0u : 0xFF000000u);
        std::uint32_t ours;
        std::memcpy(&ours, b->MemoryRow(y) + 4 * x, 4);
        ASSERT_EQ(ours, expected) << x << "," << y;
      }
  }
}

}  // namespace
