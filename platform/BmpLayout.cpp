#include "platform/BmpLayout.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/LittleEndian.h"
#include "platform/PictureLimit.h"

namespace {

// The header kinds a BMP file may begin its header area with, named by their sizes.
enum class HeaderKind {
  kCore,    // 12 bytes: 16-bit sizes, 3-byte colour entries, no compression
  kInfo,    // 40 bytes: the fields every later kind starts with
  kInfoV2,  // 52 bytes: red, green and blue masks inside the header
  kInfoV3,  // 56 bytes: and an alpha mask
  kInfoV4,  // 108 bytes: and colour space fields
  kInfoV5,  // 124 bytes: and an ICC profile reference
};

std::optional<HeaderKind> HeaderKindOfSize(std::uint32_t size) {
  switch (size) {
    case 12: return HeaderKind::kCore;
    case 40: return HeaderKind::kInfo;
    case 52: return HeaderKind::kInfoV2;
    case 56: return HeaderKind::kInfoV3;
    case 108: return HeaderKind::kInfoV4;
    case 124: return HeaderKind::kInfoV5;
    default: return std::nullopt;
  }
}

// Bit-field masks start right after the fields common to every info header, inside the
// header when it is long enough and after it otherwise.
constexpr std::size_t kMasksOffset = 40;
constexpr std::size_t kAlphaMaskOffset = 52;

// What the header area declares, checked against the bytes it really holds.
struct Layout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive; topDown says the row order
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t imageSize = 0;  // biSizeImage: 0 when the file leaves it out
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasMasks = false;
  bool hasAlphaMask = false;
  const std::uint8_t* table = nullptr;
  std::size_t tableEntries = 0;  // entries the header area holds and the picture may use
  std::size_t entryBytes = 4;
};

// The fields read before they are checked.
struct Declared {
  unsigned planes = 0;
  unsigned bits = 0;
  std::uint64_t tableOffset = 0;
  std::uint64_t tableEntries = 0;
};

// A mask is usable when its bits are one unbroken run inside the pixel.
bool IsContiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  const std::uint64_t run = static_cast<std::uint64_t>(mask >> std::countr_zero(mask)) + 1;
  return (run & (run - 1)) == 0;
}

bool MasksAreUsable(const Layout& layout) {
  const std::uint64_t inside = layout.bitsPerPixel == 32 ? 0xFFFFFFFFull : (1ull << layout.bitsPerPixel) - 1;
  const int count = layout.hasAlphaMask ? 4 : 3;
  std::uint32_t seen = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t m = layout.masks[i];
    if (!IsContiguous(m) || (m & ~inside) != 0 || (m & seen) != 0) return false;
    seen |= m;
  }
  // All-zero colour masks would read as the default 5-5-5 layout of a 16-bit bitmap.
  return (layout.masks[0] | layout.masks[1] | layout.masks[2]) != 0;
}

void ParseCoreHeader(std::span<const std::uint8_t> header, Layout& layout, Declared& declared) {
  layout.width = Get16(header.data() + 4);
  layout.height = Get16(header.data() + 6);
  declared.planes = Get16(header.data() + 8);
  declared.bits = Get16(header.data() + 10);
  layout.entryBytes = 3;
  declared.tableOffset = 12;
  if (declared.bits <= 8) declared.tableEntries = 1ull << declared.bits;
}

// The masks of BI_BITFIELDS (3) and BI_ALPHABITFIELDS (4); false when the area is too short.
bool ParseMasks(std::span<const std::uint8_t> header, HeaderKind kind, Layout& layout, Declared& declared) {
  const int maskCount = layout.compression == kBiAlphaBitfields ? 4 : 3;
  const std::uint64_t masksEnd = kMasksOffset + 4 * static_cast<std::uint64_t>(maskCount);
  if (masksEnd > header.size()) return false;
  for (int i = 0; i < maskCount; ++i) layout.masks[i] = Get32(header.data() + kMasksOffset + 4 * i);
  // A version 3 or later header carries an alpha mask of its own.
  const bool ownAlpha = kind == HeaderKind::kInfoV3 || kind == HeaderKind::kInfoV4 || kind == HeaderKind::kInfoV5;
  if (maskCount == 3 && ownAlpha) layout.masks[3] = Get32(header.data() + kAlphaMaskOffset);
  layout.hasMasks = true;
  layout.hasAlphaMask = layout.masks[3] != 0;
  if (masksEnd > declared.tableOffset) declared.tableOffset = masksEnd;
  return true;
}

bool ParseInfoHeader(std::span<const std::uint8_t> header, HeaderKind kind, Layout& layout, Declared& declared) {
  const std::uint8_t* h = header.data();
  layout.width = static_cast<std::int32_t>(Get32(h + 4));
  const std::int32_t height = static_cast<std::int32_t>(Get32(h + 8));
  declared.planes = Get16(h + 12);
  declared.bits = Get16(h + 14);
  layout.compression = Get32(h + 16);
  layout.imageSize = Get32(h + 20);
  const std::uint32_t colorsUsed = Get32(h + 32);
  if (height == INT32_MIN) return false;
  layout.topDown = height < 0;
  layout.height = height < 0 ? -height : height;
  declared.tableOffset = Get32(h);

  if (layout.compression == kBiBitfields || layout.compression == kBiAlphaBitfields) {
    if (!ParseMasks(header, kind, layout, declared)) return false;
  }
  if (declared.bits <= 8) declared.tableEntries = colorsUsed != 0 ? colorsUsed : (1ull << declared.bits);
  return true;
}

// Size and compression against what this decoder takes, for a supported depth.
bool IsAcceptedLayout(const Layout& layout) {
  const int bits = layout.bitsPerPixel;
  if (layout.width <= 0 || layout.height <= 0) return false;
  if (static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height) > kMaxBitmapPixels)
    return false;
  switch (layout.compression) {
    case kBiRgb: return true;
    case kBiRle8: return bits == 8 && !layout.topDown;
    case kBiRle4: return bits == 4 && !layout.topDown;
    case kBiBitfields:
    case kBiAlphaBitfields: return (bits == 16 || bits == 32) && MasksAreUsable(layout);
    default: return false;
  }
}

// The colour table of a depth up to 8 bits, which the header area must hold whole.
bool LocateColorTable(std::span<const std::uint8_t> header, const Declared& declared, Layout& layout) {
  if (layout.bitsPerPixel > 8) return true;
  const std::size_t size = header.size();
  if (declared.tableOffset > size || declared.tableEntries * layout.entryBytes > size - declared.tableOffset)
    return false;
  const std::uint64_t possible = 1ull << layout.bitsPerPixel;
  layout.table = header.data() + declared.tableOffset;
  layout.tableEntries = static_cast<std::size_t>(declared.tableEntries < possible ? declared.tableEntries : possible);
  return true;
}

bool ParseHeader(std::span<const std::uint8_t> header, Layout& layout) {
  if (header.size() < 4) return false;
  const std::uint32_t infoSize = Get32(header.data());
  const std::optional<HeaderKind> kind = HeaderKindOfSize(infoSize);
  if (!kind || infoSize > header.size()) return false;

  Declared declared;
  if (*kind == HeaderKind::kCore) {
    ParseCoreHeader(header, layout, declared);
  } else if (!ParseInfoHeader(header, *kind, layout, declared)) {
    return false;
  }
  if (declared.planes != 1 || !IsBmpDepth(static_cast<int>(declared.bits))) return false;
  layout.bitsPerPixel = static_cast<int>(declared.bits);
  if (!IsAcceptedLayout(layout)) return false;
  return LocateColorTable(header, declared, layout);
}

bool IsRle(const Layout& layout) { return layout.compression == kBiRle8 || layout.compression == kBiRle4; }

void CopyColorTable(const Layout& layout, BmpImage& bitmap) {
  for (std::size_t i = 0; i < layout.tableEntries; ++i) {
    const std::uint8_t* e = layout.table + i * layout.entryBytes;
    bitmap.colorTable[i] = static_cast<std::uint32_t>(e[0]) | (static_cast<std::uint32_t>(e[1]) << 8) |
                           (static_cast<std::uint32_t>(e[2]) << 16);
  }
}

std::uint8_t ScaleChannel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  const std::uint64_t v = (value & mask) >> shift;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

// Bit-field pixels (16 or 32 bits) to plain B, G, R, A.
void ConvertBitfieldRow(const Layout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const int bytes = layout.bitsPerPixel / 8;
  for (std::int32_t x = 0; x < layout.width; ++x) {
    const std::uint8_t* p = in + static_cast<std::size_t>(x) * bytes;
    const std::uint32_t v = bytes == 4 ? Get32(p) : Get16(p);
    std::uint8_t* o = out + 4 * static_cast<std::size_t>(x);
    o[0] = ScaleChannel(v, layout.masks[2]);
    o[1] = ScaleChannel(v, layout.masks[1]);
    o[2] = ScaleChannel(v, layout.masks[0]);
    o[3] = layout.hasAlphaMask ? ScaleChannel(v, layout.masks[3]) : 255;
  }
}

void MakeOpaqueIfAlphaUnused(BmpImage& bitmap) {
  const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  std::uint8_t* p = bitmap.pixels.data();
  for (std::size_t i = 0; i < count; ++i)
    if (p[4 * i + 3] != 0) return;
  for (std::size_t i = 0; i < count; ++i) p[4 * i + 3] = 255;
}

// Rows of bit-field pixels read a block at a time and made plain B, G, R, A; the rows read.
std::int32_t ReadConvertedRows(const Layout& layout, const BmpPixelSource& source, std::size_t inStride,
                               BmpImage& bitmap) {
  const std::int32_t perBlock =
      static_cast<std::int32_t>(std::max<std::size_t>(1, (std::size_t{1} << 20) / inStride));
  std::vector<std::uint8_t> block;
  try {
    block.resize(static_cast<std::size_t>(std::min(perBlock, bitmap.height)) * inStride);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::int32_t done = 0;
  while (done < bitmap.height) {
    const std::int32_t count = std::min(perBlock, bitmap.height - done);
    const std::size_t got = source.read(block.data(), static_cast<std::size_t>(count) * inStride);
    const auto whole = static_cast<std::int32_t>(got / inStride);
    for (std::int32_t row = 0; row < whole; ++row)
      ConvertBitfieldRow(layout, block.data() + static_cast<std::size_t>(row) * inStride,
                         bitmap.MemoryRow(done + row));
    done += whole;
    if (whole < count) break;
  }
  return done;
}

// A block that ends before the last row gives the rows it holds whole: the first ones in the
// file's order, from the bottom of a bottom-up picture, from the top of a top-down one. The
// rows go straight from the source into the image's memory, so no copy of the file's bytes is
// ever held beside the picture.
BmpImagePtr DecodeUncompressed(const Layout& layout, const BmpPixelSource& source) {
  const std::size_t inStride = RowStride(layout.width, layout.bitsPerPixel);
  if (inStride == 0) return nullptr;
  const std::int32_t held =
      static_cast<std::int32_t>(std::min<std::uint64_t>(source.available / inStride, layout.height));
  if (held == 0) {
    RecordShortRead({0, layout.height});
    return nullptr;
  }
  const bool convert = layout.hasMasks && (layout.bitsPerPixel == 32 || layout.hasAlphaMask);
  BmpImagePtr bitmap = CreateBmpImage(layout.width, held, convert ? 32 : layout.bitsPerPixel,
                                      PixelBuffer::Init::Uninitialized, layout.topDown);
  if (!bitmap) return nullptr;

  // The file may still shrink while it is read: what it then gave is what it holds.
  const std::int32_t rows = convert ? ReadConvertedRows(layout, source, inStride, *bitmap)
                                    : static_cast<std::int32_t>(source.read(bitmap->pixels.data(),
                                                                            inStride * static_cast<std::size_t>(held)) /
                                                                inStride);
  if (rows < layout.height) RecordShortRead({rows, layout.height});
  if (rows == 0) return nullptr;
  if (rows < held) {
    bitmap->height = rows;
    bitmap->pixels.Shrink(bitmap->stride * static_cast<std::size_t>(rows));
  }
  if (convert) return bitmap;
  if (layout.bitsPerPixel <= 8) CopyColorTable(layout, *bitmap);
  if (layout.hasMasks) {
    bitmap->redMask = layout.masks[0];
    bitmap->greenMask = layout.masks[1];
    bitmap->blueMask = layout.masks[2];
  }
  if (layout.bitsPerPixel == 32) MakeOpaqueIfAlphaUnused(*bitmap);
  return bitmap;
}

// RLE8 / RLE4 into a zeroed bottom-up bitmap. x and y never pass the picture's edges, so
// a hostile stream can neither write outside the rows nor make the counters overflow.
BmpImagePtr DecodeRle(const Layout& layout, const std::uint8_t* data, std::size_t size) {
  // Not even one code: nothing of the picture is there.
  if (size < 2) return nullptr;
  BmpImagePtr bitmap = CreateBmpImage(layout.width, layout.height, layout.bitsPerPixel, PixelBuffer::Init::Zeroed);
  if (!bitmap) return nullptr;
  CopyColorTable(layout, *bitmap);

  const bool four = layout.compression == kBiRle4;
  const std::int32_t width = layout.width, height = layout.height;
  std::int32_t x = 0, y = 0;
  auto put = [&](unsigned value) {
    if (x >= width) return;  // past the row's end: dropped
    std::uint8_t* row = bitmap->MemoryRow(y);
    if (four) {
      std::uint8_t& byte = row[x / 2];
      byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F))
                     : static_cast<std::uint8_t>((byte & 0x0F) | (value << 4));
    } else {
      row[x] = static_cast<std::uint8_t>(value);
    }
    ++x;
  };

  std::size_t i = 0;
  bool endCode = false;
  while (y < height && size - i >= 2) {
    const unsigned count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (unsigned k = 0; k < count && x < width; ++k) put(four ? ((k & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      endCode = true;
      break;
    } else if (value == 2) {  // delta
      if (size - i < 2) break;
      const std::int32_t dx = data[i], dy = data[i + 1];
      i += 2;
      x = width - x > dx ? x + dx : width;
      y = height - y > dy ? y + dy : height;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (size - i < bytes) break;
      for (unsigned k = 0; k < value && x < width; ++k)
        put(four ? ((k & 1) ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4) : data[i + k]);
      i += bytes;
      if ((bytes & 1) != 0 && i < size) ++i;
    }
  }
  // A stream that runs out before its end code and its last row keeps the rows it finished;
  // what it skips on purpose (deltas, the end code) stays index 0.
  const std::int32_t rowsDone = x >= width ? y + 1 : y;
  if (!endCode && rowsDone < height) {
    RecordShortRead({rowsDone, height});
    if (rowsDone == 0) return nullptr;
    // The rows finished are the first in memory: the rest is given back untouched.
    bitmap->height = rowsDone;
    bitmap->pixels.Shrink(bitmap->stride * static_cast<std::size_t>(rowsDone));
  }
  return bitmap;
}

}  // namespace

std::optional<BmpPixelNeed> BmpPixelBytesNeeded(std::span<const std::uint8_t> header) {
  Layout layout;
  if (!ParseHeader(header, layout)) return std::nullopt;
  if (IsRle(layout)) return BmpPixelNeed{layout.imageSize != 0 ? layout.imageSize : UINT64_MAX, false};
  const std::uint64_t stride = RowStride(layout.width, layout.bitsPerPixel);
  return BmpPixelNeed{stride * static_cast<std::uint64_t>(layout.height), true};
}

BmpImagePtr DecodeBmpLayout(std::span<const std::uint8_t> header, const BmpPixelSource& pixels) {
  Layout layout;
  if (!ParseHeader(header, layout)) return nullptr;
  if (!IsRle(layout)) return DecodeUncompressed(layout, pixels);
  // An RLE stream is decoded from memory: it is at most the bytes the file holds.
  std::vector<std::uint8_t> stream;
  try {
    stream.resize(static_cast<std::size_t>(pixels.available));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  stream.resize(pixels.read(stream.data(), stream.size()));
  return DecodeRle(layout, stream.data(), stream.size());
}

BmpImagePtr DecodeBmpLayout(std::span<const std::uint8_t> header, std::span<const std::uint8_t> pixels) {
  Layout layout;
  if (!ParseHeader(header, layout)) return nullptr;
  if (IsRle(layout)) return DecodeRle(layout, pixels.data(), pixels.size());
  std::size_t at = 0;
  const BmpPixelSource source{pixels.size(), [&](std::uint8_t* to, std::size_t size) {
                                const std::size_t count = std::min(size, pixels.size() - at);
                                std::memcpy(to, pixels.data() + at, count);
                                at += count;
                                return count;
                              }};
  return DecodeUncompressed(layout, source);
}

bool IsBmpDepth(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

BmpImagePtr CreateBmpImage(std::int32_t width, std::int32_t height, int bitsPerPixel, PixelBuffer::Init init,
                           bool topDown) {
  if (!IsBmpDepth(bitsPerPixel) || width <= 0 || height <= 0) return nullptr;
  const std::size_t stride = RowStride(width, bitsPerPixel);
  if (stride == 0) return nullptr;
  const std::uint64_t total = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
  // Reading the machine's memory costs more than a block under a megabyte does, as for bitmaps.
  const bool small = total < (std::uint64_t{1} << 20);
  if (small ? !SmallPictureFits(width, height)
            : !PictureFitsOrSay("a " + std::to_string(width) + " x " + std::to_string(height) + " picture", width,
                                height))
    return nullptr;
  if (total > SIZE_MAX / 2) return nullptr;
  auto image = std::unique_ptr<BmpImage>(new (std::nothrow) BmpImage);
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  image->bitsPerPixel = bitsPerPixel;
  image->topDown = topDown;
  image->stride = stride;
  try {
    if (bitsPerPixel <= 8) image->colorTable.assign(std::size_t{1} << bitsPerPixel, 0u);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!image->pixels.Allocate(static_cast<std::size_t>(total), init)) return nullptr;
  return image;
}

void ConvertBmpRowTo32(const BmpImage& source, std::int32_t memoryRow, std::uint8_t* out) {
  if (source.width <= 0) return;
  const std::uint8_t* row = source.MemoryRow(memoryRow);
  const std::size_t w = static_cast<std::size_t>(source.width);
  switch (source.bitsPerPixel) {
    case 32:
      std::memcpy(out, row, w * 4);
      return;
    case 24:
      for (std::size_t x = 0; x < w; ++x) {
        out[4 * x] = row[3 * x];
        out[4 * x + 1] = row[3 * x + 1];
        out[4 * x + 2] = row[3 * x + 2];
        out[4 * x + 3] = 255;
      }
      return;
    case 16: {
      const bool defaultMasks = source.redMask == 0 && source.greenMask == 0 && source.blueMask == 0;
      const std::uint32_t rm = defaultMasks ? 0x7C00u : source.redMask;
      const std::uint32_t gm = defaultMasks ? 0x03E0u : source.greenMask;
      const std::uint32_t bm = defaultMasks ? 0x001Fu : source.blueMask;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint32_t v = static_cast<std::uint32_t>(row[2 * x]) | (static_cast<std::uint32_t>(row[2 * x + 1]) << 8);
        out[4 * x] = ScaleChannel(v, bm);
        out[4 * x + 1] = ScaleChannel(v, gm);
        out[4 * x + 2] = ScaleChannel(v, rm);
        out[4 * x + 3] = 255;
      }
      return;
    }
    default: {  // 1, 2, 4 or 8 bits: indices into the colour table
      const int bpp = source.bitsPerPixel;
      const unsigned mask = (1u << bpp) - 1;
      const std::size_t entries = source.colorTable.size();
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t bit = x * static_cast<std::size_t>(bpp);
        const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
        const unsigned index = (row[bit / 8] >> shift) & mask;
        const std::uint32_t entry = index < entries ? source.colorTable[index] : 0u;
        out[4 * x] = static_cast<std::uint8_t>(entry & 0xFF);
        out[4 * x + 1] = static_cast<std::uint8_t>((entry >> 8) & 0xFF);
        out[4 * x + 2] = static_cast<std::uint8_t>((entry >> 16) & 0xFF);
        out[4 * x + 3] = 255;
      }
      return;
    }
  }
}

BitmapPtr PictureFromBmp(BmpImagePtr image) {
  if (!image) return nullptr;
  const SampleFormat same = SampleFormatOfBits(image->bitsPerPixel);
  if (IsPictureFormat(same)) {
    // The rows of both are padded to 4 bytes alike: the memory changes hands as it is.
    auto picture = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
    if (!picture) return nullptr;
    picture->width = image->width;
    picture->height = image->height;
    picture->format = same;
    picture->topDown = image->topDown;
    picture->stride = image->stride;
    picture->pixels = std::move(image->pixels);
    return picture;
  }
  BitmapPtr picture = CreateBitmap(image->width, image->height, kBgr8, PixelBuffer::Init::Uninitialized, image->topDown);
  if (!picture) return nullptr;
  std::vector<std::uint8_t> wide;
  try {
    wide.resize(4 * static_cast<std::size_t>(image->width));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (std::int32_t y = 0; y < image->height; ++y) {
    ConvertBmpRowTo32(*image, y, wide.data());
    std::uint8_t* out = picture->MemoryRow(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(image->width); ++x) {
      out[3 * x] = wide[4 * x];
      out[3 * x + 1] = wide[4 * x + 1];
      out[3 * x + 2] = wide[4 * x + 2];
    }
  }
  return picture;
}
