// LoadGif: the first image of a GIF file as a 32-bit top-down bitmap.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

#include "gif/Gif.h"
#include "gif/detail/GifReader.h"
#include "platform/Diagnostics.h"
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
  int Pass() const { return pass_; }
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

// The file's transparent colour as a ColorRef (0x00BBGGRR), or kNoColor.
ColorRef TransparentColor(const GifReader& reader) {
  if (reader.transparentIndex == -1) return kNoColor;
  const std::uint32_t e = reader.palette[static_cast<std::size_t>(reader.transparentIndex & 0xFF)];
  return static_cast<ColorRef>(((e >> 16) & 0xFF) | (e & 0xFF00) | ((e & 0xFF) << 16));
}

// Each index's pixel once, as the word B, G, R, A in memory.
std::array<std::uint32_t, 256> PixelWords(const GifReader& reader) {
  std::array<std::uint32_t, 256> pixelOf{};
  for (std::size_t i = 0; i < pixelOf.size(); ++i) {
    const bool transparent = static_cast<int>(i) == reader.transparentIndex;
    pixelOf[i] = (reader.palette[i] & 0x00FFFFFFu) | (transparent ? 0u : 0xFF000000u);
  }
  return pixelOf;
}

// Decodes the data into the rows of `bitmap` in file order, up to the end of the data. The
// rows from the top that the data filled whole: all of them unless the data ends early.
std::int32_t FillRows(GifReader& reader, Bitmap& bitmap, const std::array<std::uint32_t, 256>& pixelOf) {
  const std::int32_t width = bitmap.width;
  const bool interlaced = (reader.imageFlags & 0x40) != 0;
  RowOrder rows(bitmap.height, interlaced);
  std::int32_t column = 0;
  std::int32_t filled = 0;  // rows completed, in file order
  std::uint8_t* rowStart = rows.Done() ? nullptr : bitmap.MemoryRow(rows.Row());
  while (!rows.Done() && !reader.ended) {
    for (const std::uint8_t index : GifDecode(reader)) {
      std::memcpy(rowStart + 4 * static_cast<std::size_t>(column), &pixelOf[index], 4);
      if (++column == width) {
        column = 0;
        ++filled;
        rows.Next();
        if (rows.Done()) break;
        rowStart = bitmap.MemoryRow(rows.Row());
      }
    }
  }
  if (rows.Done()) return bitmap.height;
  if (!interlaced) return filled;
  // Interlaced rows come in four passes over the picture; the rows from the top held whole are
  // those the passes have all reached: the last pass's odd rows go in between the others.
  return rows.Pass() < 3 ? 0 : std::max(0, rows.Row());
}

}  // namespace

BitmapPtr DecodeGif(std::FILE* file, const std::string& path, ColorRef* transparentColor) {
  if (file == nullptr) return nullptr;
  GifReader reader;
  reader.file = file;
  if (!GifReadHeader(reader)) return nullptr;

  if (!PictureFitsInMemory(path, reader.width, reader.height)) return nullptr;
  BitmapPtr bitmap = CreateBitmap(reader.width, reader.height, 32, PixelBuffer::Init::Uninitialized, /*topDown=*/true);
  if (!bitmap) return nullptr;
  const std::int32_t rowsRead = FillRows(reader, *bitmap, PixelWords(reader));
  if (rowsRead < bitmap->height) {
    // The rest is left out rather than made up: a damaged file costs only what it holds.
    RecordShortRead({rowsRead, bitmap->height});
    if (rowsRead == 0) return nullptr;
    KeepTopRows(*bitmap, rowsRead);
  }
  *transparentColor = TransparentColor(reader);
  // The program turns one picture; an animation's other frames are not kept.
  if (const int further = GifCountFurtherImages(reader); further > 0)
    AddNote("only the first of " + std::to_string(further + 1) + " frames was turned");
  return bitmap;
}

BitmapPtr LoadGif(const std::string& path, ColorRef* transparentColor) {
  FilePtr file = OpenForReading(path);
  return DecodeGif(file.get(), path, transparentColor);
}
