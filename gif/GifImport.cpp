// LoadGif: the first image of a GIF file as a 32-bit top-down bitmap.

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gif/Gif.h"
#include "gif/GifReader.h"
#include "platform/InputFile.h"
#include "platform/PictureLimit.h"

static_assert(std::endian::native == std::endian::little, "pixel words are stored as B, G, R, A bytes");

namespace {

constexpr int kInterlaceStart[4] = {0, 4, 2, 1};
constexpr int kInterlaceStep[4] = {8, 8, 4, 2};

// Rows in the order the file delivers them, for plain and interlaced pictures.
class RowOrder {
 public:
  RowOrder(std::int32_t height, bool interlaced) : height_(height), interlaced_(interlaced) {
    if (interlaced_) StartPass(0);
  }
  bool Done() const { return interlaced_ ? pass_ >= 4 : row_ >= height_; }
  std::int32_t Row() const { return row_; }
  void Next() {
    if (!interlaced_) {
      ++row_;
      return;
    }
    row_ += kInterlaceStep[pass_];
    if (row_ >= height_) StartPass(pass_ + 1);
  }

 private:
  // Pictures of 1 to 4 rows have passes whose first row lies outside them.
  void StartPass(int pass) {
    pass_ = pass;
    while (pass_ < 4 && kInterlaceStart[pass_] >= height_) ++pass_;
    if (pass_ < 4) row_ = kInterlaceStart[pass_];
  }

  std::int32_t height_;
  bool interlaced_;
  int pass_ = 0;
  std::int32_t row_ = 0;
};

}  // namespace

BitmapPtr LoadGif(const std::string& path, ColorRef* transparentColor) {
  std::unique_ptr<GifStream, GifStreamCloser> stream(GifOpenReader());
  if (!stream) return nullptr;
  FilePtr file = OpenForReading(path);
  if (!file) return nullptr;
  stream->file = file.get();
  if (GifReadHeader(stream.get()) != 0) return nullptr;

  const std::int32_t width = stream->width;
  const std::int32_t height = stream->height;
  if (!PictureFitsInMemory(path, width, height)) return nullptr;
  BitmapPtr bitmap = CreateBitmap(width, height, 32, PixelBuffer::Init::Uninitialized, /*topDown=*/true);
  if (!bitmap) return nullptr;

  const int transparentIndex = stream->transparentIndex;
  ColorRef transparent = kNoColor;
  if (transparentIndex != -1) {
    const std::int32_t e = stream->palette[transparentIndex & 0xFF];
    transparent = static_cast<ColorRef>(((e >> 16) & 0xFF) | (e & 0xFF00) | ((e & 0xFF) << 16));
  }

  // Each index's pixel once, as the word B, G, R, A in memory.
  std::uint32_t pixelOf[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t colour = static_cast<std::uint32_t>(stream->palette[i]) & 0x00FFFFFFu;
    pixelOf[i] = colour | (i == transparentIndex ? 0u : 0xFF000000u);
  }

  RowOrder rows(height, (stream->imageFlags & 0x40) != 0);
  std::int32_t column = 0;
  std::uint8_t* rowStart = bitmap->MemoryRow(rows.Row());
  while (!rows.Done()) {
    if (stream->ended != 0) {
      // The data is over: every remaining pixel takes the background index.
      const std::uint32_t word = pixelOf[stream->backgroundIndex];
      for (; !rows.Done(); rows.Next()) {
        std::uint8_t* row = bitmap->MemoryRow(rows.Row());
        for (; column < width; ++column) std::memcpy(row + 4 * static_cast<std::size_t>(column), &word, 4);
        column = 0;
      }
      break;
    }
    const int n = GifDecode(stream.get());
    const std::uint8_t* indices = stream->output;
    for (int i = 0; i < n && !rows.Done(); ++i) {
      const std::uint32_t word = pixelOf[indices[i]];
      std::memcpy(rowStart + 4 * static_cast<std::size_t>(column), &word, 4);
      if (++column == width) {
        column = 0;
        rows.Next();
        if (!rows.Done()) rowStart = bitmap->MemoryRow(rows.Row());
      }
    }
  }

  file.reset();
  *transparentColor = transparent;
  return bitmap;
}
