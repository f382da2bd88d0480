#include "formats/Png.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "formats/detail/MetadataEmbed.h"
#include "formats/detail/PngDeflate.h"
#include "formats/detail/Resolution.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"
#include "platform/ThreadBudget.h"

// libpng reports a fatal error by long-jumping to the recovery point set with
// setjmp(png_jmpbuf(...)). A jump must not cross a frame that holds an object with a
// destructor, so every setjmp lives in a small function working on plain C data only; the
// bitmap, row tables and files belong to the callers of those.

namespace {

// The screen gamma of the displays the pictures were made for, and the file gamma assumed
// when a file states none: together they leave the pixels alone.
constexpr double kScreenGamma = 2.2;
constexpr double kDefaultFileGamma = 0.45455;

[[noreturn]] void JumpToRecovery(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings never change the outcome, and nobody would see them on the standard error stream.
void DropWarning(png_structp, png_const_charp) {}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

struct PngLayout {
  png_uint_32 width, height;
  int bitDepth, channels;
  png_size_t rowBytes;
  png_uint_32 pixelsPerMetre;  // 0 unless the file states pixels per metre
  int passes;                  // 7 for an interlaced file, else 1
  bool grey;                   // the file stores grey (with or without alpha)
};

// The file's bytes as libpng reads them; reading past their end is a fatal error.
struct PngBytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool ended = false;  // a read past the end: the file stops before its data does
};

void ReadFromBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* bytes = static_cast<PngBytes*>(png_get_io_ptr(png));
  if (count > bytes->size - bytes->at) {
    bytes->ended = true;
    png_error(png, "unexpected end of file");
  }
  std::memcpy(out, bytes->data + bytes->at, count);
  bytes->at += count;
}

// Reads the chunks before the image data and sets the transformations that turn every
// colour type into B, G, R or B, G, R, A: 16-bit files into native-endian 16-bit samples, all
// others into 8-bit ones.
bool ReadPngHeader(PngReader* reader, PngBytes* file, const std::string* name, PngLayout* layout) {
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpToRecovery, DropWarning);
  if (reader->png == nullptr) return false;
  reader->info = png_create_info_struct(reader->png);
  if (reader->info == nullptr) return false;
  png_structp png = reader->png;
  png_infop info = reader->info;
  if (setjmp(png_jmpbuf(png))) return false;

  // The size checks that matter are our own, against the largest bitmap we make.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // The image data is asked for a few kilobytes at a time: a file that ends inside its data
  // then keeps the rows before the last request, not only those before the chunk's first.
  png_set_compression_buffer_size(png, 4096);
  // Text, profile and other metadata chunks carry nothing the picture needs. Skipped unread,
  // a damaged length in one of them (a 1 kB file declaring a 512 MB eXIf) cannot make the
  // library allocate a buffer of that size. The gamma comes from gAMA alone: read, an sRGB
  // chunk would replace it with its own, and a bad cHRM would make the library drop it.
  static const png_byte kIgnoredChunks[] =
      "bKGD\0cHRM\0eXIf\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, 15);
  png_set_read_fn(png, file, ReadFromBytes);
  png_read_info(png, info);
  // Tested here, before png_read_update_info: that call already allocates a row buffer by the
  // declared width (gigabytes for a hostile header).
  const int depth = png_get_bit_depth(png, info) > 8 ? 16 : 8;
  if (!PictureFitsInMemory(*name, png_get_image_width(png, info), png_get_image_height(png, info), depth)) return false;
  layout->grey = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_set_gray_to_rgb(png);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
  png_set_bgr(png);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) == 0) fileGamma = kDefaultFileGamma;
  png_set_gamma(png, kScreenGamma, fileGamma);
  layout->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->bitDepth = png_get_bit_depth(png, info);
  layout->channels = png_get_channels(png, info);
  layout->rowBytes = png_get_rowbytes(png, info);
  png_uint_32 x = 0, y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  layout->pixelsPerMetre = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) layout->pixelsPerMetre = x;
  return true;
}

// Decodes the image into the given rows (interlaced files pass by pass) and reads on to the
// end chunk. `*rowsRead` counts the rows from the top that are whole: those of the last pass
// read so far; a fatal error (a file that ends early) leaves them as they are.
bool ReadPngRows(PngReader* reader, png_bytepp rows, png_uint_32 height, int passes, png_uint_32* rowsRead) {
  *rowsRead = 0;
  if (setjmp(png_jmpbuf(reader->png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(reader->png, rows[y], nullptr);
      if (pass == passes - 1) *rowsRead = y + 1;
    }
  }
  png_read_end(reader->png, nullptr);
  return true;
}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// The image data comes from the deflater, band by band, one IDAT chunk a band.
bool EncodePng(PngWriter* writer, std::FILE* out, const RowSource* rows, PngDeflater* deflater, const FileRowLayout* layout,
               png_uint_32 pixelsPerMetre,
               const SaveMetadata* metadata) {
  writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpToRecovery, DropWarning);
  if (writer->png == nullptr) return false;
  writer->info = png_create_info_struct(writer->png);
  if (writer->info == nullptr) return false;
  png_structp png = writer->png;
  png_infop info = writer->info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_init_io(png, out);
  static const int kColourTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA};
  const int depth = 8 * layout->sampleBytes;
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows->Width()), static_cast<png_uint_32>(rows->Height()), depth,
               kColourTypes[layout->samples], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 significant{};
  const auto bits = static_cast<png_byte>(depth);
  significant.red = significant.green = significant.blue = significant.gray = bits;
  if (layout->HasAlpha()) significant.alpha = bits;
  png_set_sBIT(png, info, &significant);
  if (pixelsPerMetre != 0) png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
  SetPngMetadataChunks(png, info, metadata);
  png_write_info(png, info);
  static const png_byte kIdat[5] = "IDAT";
  static const png_byte kIend[5] = "IEND";
  while (!deflater->Done()) {
    if (!deflater->CompressNext()) return false;
    for (std::size_t i = 0; i < deflater->PieceCount(); ++i) {
      // A chunk holds less than 2 GiB; the stream may be cut anywhere between chunks.
      constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
      const png_byte* data = deflater->PieceData(i);
      for (std::size_t left = deflater->PieceSize(i); left > 0;) {
        const std::size_t size = left < kMaxChunk ? left : kMaxChunk;
        png_write_chunk(png, kIdat, data, size);
        data += size;
        left -= size;
      }
    }
  }
  png_write_chunk(png, kIend, nullptr, 0);
  return true;
}

}  // namespace

namespace {

BitmapPtr ReadPngPixels(const PictureFile& file, float* dpi, bool* grey) {
  PngBytes bytes{file.bytes.data(), file.bytes.size()};
  PngReader reader;
  struct Destroyer {
    PngReader* reader;
    ~Destroyer() {
      if (reader->png != nullptr) png_destroy_read_struct(&reader->png, &reader->info, nullptr);
    }
  } destroyer{&reader};

  PngLayout layout{};
  if (!ReadPngHeader(&reader, &bytes, &file.path, &layout)) return nullptr;
  if ((layout.bitDepth != 8 && layout.bitDepth != 16) || (layout.channels != 3 && layout.channels != 4)) return nullptr;
  const png_size_t pixelBytes = static_cast<png_size_t>(layout.channels) * static_cast<png_size_t>(layout.bitDepth / 8);
  if (layout.rowBytes != static_cast<png_size_t>(layout.width) * pixelBytes) return nullptr;
  *grey = layout.grey;

  BitmapPtr bitmap = CreateBitmap(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height),
                                  layout.channels * layout.bitDepth);
  if (!bitmap) return nullptr;
  // The file's top row goes to the last memory row: the top of a bottom-up bitmap.
  std::vector<png_bytep> rows(layout.height);
  for (png_uint_32 i = 0; i < layout.height; ++i) rows[i] = bitmap->MemoryRow(static_cast<std::int32_t>(layout.height - 1 - i));
  png_uint_32 rowsRead = 0;
  if (!ReadPngRows(&reader, rows.data(), layout.height, layout.passes, &rowsRead)) {
    // Only a file whose data ends is kept in part; other damage refuses it. Every row read
    // before the end: only what follows the pixels is missing.
    if (!bytes.ended) return nullptr;
    if (rowsRead == layout.height) return bitmap;
    RecordShortRead({static_cast<std::int32_t>(rowsRead), static_cast<std::int32_t>(layout.height)});
    if (rowsRead == 0) return nullptr;
    KeepTopRows(*bitmap, static_cast<std::int32_t>(rowsRead));
  }
  if (layout.pixelsPerMetre != 0) *dpi = DpiFromPixelsPerMetre(layout.pixelsPerMetre);
  return bitmap;
}

}  // namespace

LoadedPicture DecodePng(const PictureFile& file) {
  LoadedPicture picture;
  picture.bitmap = ReadPngPixels(file, &picture.dpi, &picture.grey);
  if (!picture.bitmap) {
    picture.dpi = 0.0f;
    picture.grey = false;
  }
  return picture;
}

bool SavePng(const std::string& path, RowSource& rows, const SaveOptions& options) {
  const float dpi = options.dpi;
  if (!IsWritableSource(rows)) return 0;
  // An opaque picture keeps no alpha channel, and a grey one one sample a pixel.
  const FileRowLayout layout = FileLayoutOf(rows.Format(), options.grey, !rows.Opaque(ThreadBudget()), true);
  PngDeflater deflater(rows, layout, ThreadBudget());

  AtomicFile file(path);
  if (!file.Open()) return 0;
  PngWriter writer;
  const bool encoded = EncodePng(&writer, file.stream(), &rows, &deflater, &layout, PixelsPerMetreFromDpi(dpi),
                                 options.metadata);
  if (writer.png != nullptr) png_destroy_write_struct(&writer.png, &writer.info);
  if (!encoded) return 0;  // the AtomicFile drops the partial file
  return file.Commit() ? 1 : 0;
}

StoredResolution PngStoredResolution(float dpi) {
  // pixels per metre x 0.0254 = dots per inch
  const std::uint32_t perMetre = PixelsPerMetreFromDpi(dpi);
  if (perMetre > 0x7FFFFFFFu / 127) return {};
  return {static_cast<std::int32_t>(perMetre * 127), 5000};
}

bool StartsLikePng(std::span<const std::uint8_t> head) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}
