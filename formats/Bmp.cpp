#include "formats/Bmp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BmpLayout.h"
#include "platform/LittleEndian.h"

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The header area is at most a 40-byte info header and 256 colour entries; a file whose
// pixels start later is refused.
constexpr std::uint32_t kMaxPixelOffset = 1078;

// Pixels per metre (a signed field) to dots per inch: one rounding, from extended precision.
float DpiFromPixelsPerMetre(std::int32_t pixelsPerMetre) {
  return static_cast<float>(static_cast<long double>(pixelsPerMetre) * 2.54 * 0.01);
}

std::int32_t PixelsPerMetreFromDpi(float dpi) {
  if (dpi == 0 || std::isnan(dpi)) return 0;
  const long double value = static_cast<long double>(dpi) * 100 * 0.39370078740157477 + 0.5;
  // A value outside the field would make the conversion undefined.
  if (value >= 2147483647.0L) return INT32_MAX;
  if (value <= -2147483648.0L) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

bool FileHeaderIsAccepted(const std::uint8_t* h) {
  const std::uint32_t size = Get32(h + 2), offset = Get32(h + 10);
  return Get16(h) == 0x4D42 && Get16(h + 6) == 0 && Get16(h + 8) == 0 && size > offset &&
         offset > kFileHeaderSize && offset <= kMaxPixelOffset;
}

// Bytes the file holds after `position`; nullopt when the file cannot tell (not a regular file).
std::optional<std::uint64_t> BytesLeft(std::FILE* file, std::uint32_t position) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size < position ? 0 : static_cast<std::uint64_t>(st.st_size - position);
}

// The dots per inch of an info header of 40 bytes or more that the header area holds whole;
// the 12-byte core header has no resolution field.
float ResolutionOf(std::span<const std::uint8_t> headerArea) {
  if (headerArea.size() < 4) return 0;
  const std::uint32_t infoSize = Get32(headerArea.data());
  if (infoSize < kInfoHeaderSize || infoSize > headerArea.size()) return 0;
  return DpiFromPixelsPerMetre(static_cast<std::int32_t>(Get32(headerArea.data() + 24)));
}

// How many pixel bytes to read: never more than both the file and its header's bfSize hold
// after the pixel offset, so that padding or a wrong size field costs nothing. An
// uncompressed layout takes its rows, RLE what it declares, or all there is; a block that
// ends early is decoded as far as it goes.
std::uint64_t PixelBlockSize(BmpPixelNeed need, std::optional<std::uint64_t> fileLeft, std::uint64_t declaredLeft) {
  const std::uint64_t there = fileLeft && *fileLeft < declaredLeft ? *fileLeft : declaredLeft;
  return need.bytes < there ? need.bytes : there;
}

bool WriteAll(std::FILE* stream, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, stream) == size;
}

// The rows bottom first, `rowSize` bytes each with zeros in the padding. A bottom-up bitmap
// whose rows have no padding is already the file's block and goes out in one write. Other rows
// come from the top down: each block of them is laid out bottom first and written where it
// lies in the file, a megabyte at a time. A 16-bit picture is narrowed to the file's 8 bits a
// sample.
bool WritePixelBlock(std::FILE* stream, RowSource& rows, std::size_t rowSize) {
  const bool narrowed = IsSixteenBit(rows.Format());
  const std::size_t width = static_cast<std::size_t>(rows.Width());
  const std::size_t used = width * rows.Format().BytesPerPixel() / (narrowed ? 2 : 1);
  const std::int32_t height = rows.Height();
  const Bitmap* whole = rows.WholeBitmap();
  if (!narrowed && whole && !whole->topDown && whole->stride == rowSize && used == rowSize)
    return WriteAll(stream, whole->pixels.data(), rowSize * static_cast<std::size_t>(height));
  const off_t start = ftello(stream);
  if (start < 0) return false;
  constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  const std::int32_t rowsPerBlock =
      static_cast<std::int32_t>(std::clamp<std::size_t>(kBlockBytes / rowSize, 1, static_cast<std::size_t>(height)));
  std::vector<std::uint8_t> block(static_cast<std::size_t>(rowsPerBlock) * rowSize, 0);
  RowsInOrder source(rows);
  for (std::int32_t top = 0; top < height; top += rowsPerBlock) {
    const std::int32_t count = std::min(rowsPerBlock, height - top);
    for (std::int32_t r = 0; r < count; ++r) {
      const std::uint8_t* row = source.Row(top + r);
      if (!row) return false;
      std::uint8_t* to = block.data() + static_cast<std::size_t>(count - 1 - r) * rowSize;
      if (narrowed && rows.Format().HasAlpha())
        ConvertPixelsTo32(row, rows.Format(), width, to);
      else if (narrowed)
        ConvertPixelsTo24(row, rows.Format(), width, to);
      else
        std::memcpy(to, row, used);
    }
    // The block's lowest row is file row (height - top - count), counted from the bottom.
    const std::uint64_t at = static_cast<std::uint64_t>(start) +
                             static_cast<std::uint64_t>(height - top - count) * static_cast<std::uint64_t>(rowSize);
    if (fseeko(stream, static_cast<off_t>(at), SEEK_SET) != 0) return false;
    if (!WriteAll(stream, block.data(), static_cast<std::size_t>(count) * rowSize)) return false;
  }
  return true;
}

}  // namespace

namespace {

BitmapPtr ReadBmpStream(std::FILE* file, float* dpi) {
  std::uint8_t fileHeader[kFileHeaderSize];
  if (std::fread(fileHeader, 1, sizeof fileHeader, file) != sizeof fileHeader) return nullptr;
  if (!FileHeaderIsAccepted(fileHeader)) return nullptr;
  const std::uint32_t declaredSize = Get32(fileHeader + 2);
  const std::uint32_t pixelOffset = Get32(fileHeader + 10);

  std::uint8_t header[kMaxPixelOffset - kFileHeaderSize];
  const std::size_t headerSize = pixelOffset - kFileHeaderSize;
  if (std::fread(header, 1, headerSize, file) != headerSize) return nullptr;
  const std::span<const std::uint8_t> headerArea(header, headerSize);
  *dpi = ResolutionOf(headerArea);

  const std::optional<BmpPixelNeed> need = BmpPixelBytesNeeded(headerArea);
  if (!need) return nullptr;
  // Only a regular file's length says the bytes are really there (the one road in opens no
  // other kind), so no size a file merely declares is allocated before its bytes are.
  const std::optional<std::uint64_t> fileLeft = BytesLeft(file, pixelOffset);
  if (!fileLeft) return nullptr;
  const BmpPixelSource pixels{PixelBlockSize(*need, fileLeft, declaredSize - pixelOffset),
                              [file](std::uint8_t* to, std::size_t size) { return std::fread(to, 1, size, file); }};
  BmpImagePtr image = DecodeBmpLayout(headerArea, pixels);
  if (std::ferror(file) != 0) return nullptr;
  return PictureFromBmp(std::move(image));
}

}  // namespace

LoadedPicture DecodeBmp(const PictureFile& file) {
  LoadedPicture picture;
  picture.bitmap = ReadBmpStream(file.stream, &picture.dpi);
  if (!picture.bitmap) picture.dpi = 0.0f;
  return picture;
}

bool SaveBmp(const std::string& path, RowSource& rows, const SaveOptions& options) {
  const float dpi = options.dpi;
  if (!IsWritableSource(rows)) return 0;
  const int bits = rows.Format().HasAlpha() ? 32 : 24;
  const std::size_t rowSize = RowStride(rows.Width(), bits);
  const std::uint64_t imageSize = static_cast<std::uint64_t>(rowSize) * static_cast<std::uint64_t>(rows.Height());
  const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
  if (imageSize > UINT32_MAX - offset) return 0;

  std::uint8_t headers[kFileHeaderSize + kInfoHeaderSize] = {};
  std::uint8_t* fh = headers;
  Put16(fh, 0x4D42);
  Put32(fh + 2, offset + static_cast<std::uint32_t>(imageSize));
  Put32(fh + 10, offset);
  std::uint8_t* ih = headers + kFileHeaderSize;
  const std::int32_t ppm = PixelsPerMetreFromDpi(dpi);
  Put32(ih, kInfoHeaderSize);
  Put32(ih + 4, static_cast<std::uint32_t>(rows.Width()));
  Put32(ih + 8, static_cast<std::uint32_t>(rows.Height()));
  Put16(ih + 12, 1);
  Put16(ih + 14, static_cast<std::uint32_t>(bits));
  Put32(ih + 16, kBiRgb);
  Put32(ih + 20, static_cast<std::uint32_t>(imageSize));
  Put32(ih + 24, static_cast<std::uint32_t>(ppm));
  Put32(ih + 28, static_cast<std::uint32_t>(ppm));

  AtomicFile out(path);
  if (!out.Open()) return 0;
  std::FILE* stream = out.stream();
  if (!WriteAll(stream, headers, sizeof headers) || !WritePixelBlock(stream, rows, rowSize)) return 0;
  return out.Commit() ? 1 : 0;
}

bool StartsLikeBmp(std::span<const std::uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}
