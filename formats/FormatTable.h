#pragma once
// The picture formats the program reads and writes, in one table. A row is the whole of what
// the rest of the program knows of a format: its extensions, decoder, metadata reader, writer,
// Save As filter texts, name and what it can hold (metadata kinds, who turns it upright, the
// sample formats it writes, transparency, palette, lossless transforms). A new format is one
// more row here and its own reader and writer file.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Metadata.h"
#include "formats/RowSource.h"
#include "platform/Bitmap.h"
#include "platform/Diagnostics.h"
#include "resources/StringId.h"

// The formats, in the order of the table (and of the Save As dialog's filter list).
enum ImageFileType : std::int32_t {
  kFileTypeBmp = 0,
  kFileTypeGif = 1,
  kFileTypeJpeg = 2,
  kFileTypePng = 3,
  kFileTypeTiff = 4,
  kFileTypeHeif = 5,
  kFileTypeAvif = 6,
  kFileTypeWebp = 7,
  kFileTypeJxl = 8,
  kFileTypeRaw = 9,  // read only
};

// The luma sampling factors of a JPEG over chroma of 1 x 1: 2 x 2 is 4:2:0, 2 x 1 is 4:2:2.
struct JpegSampling {
  int horizontal = 2;
  int vertical = 2;
};

// How a JPEG source was coded, so that re-encoding it keeps its quality and colour detail.
struct JpegCoding {
  int quality = 0;  // estimated from its quantisation tables, 1..100; 0: no JPEG source
  JpegSampling sampling;
};

// What every read hands back. A plain struct: later readers add what they find.
struct LoadedPicture {
  BitmapPtr bitmap;                    // null when the file cannot be read
  float dpi = 0.0f;                    // dots per inch; 0 when the file states none
  ColorRef gifTransparent = kNoColor;  // a GIF's own transparent colour (0x00BBGGRR)
  PictureMetadata metadata;            // EXIF, XMP, IPTC, ICC; the bitmap is already upright
  std::vector<std::uint8_t> fileBytes; // the bytes decoded, kept where the row has a lossless writer
  bool lossless = false;               // a WebP or JPEG XL file whose pixels are as encoded
  JpegCoding jpegCoding;               // a JPEG's quality and sampling
  bool grey = false;                   // the file stored grey samples, held here as B = G = R
  // Set when the file ends early: the bitmap then holds only the rows read whole (or all rows
  // of a picture that misses detail), and the caller decides whether that is worth opening.
  std::optional<ShortRead> shortRead;
};

// What a writer may be told beyond the bitmap; each writer uses the fields of its format.
struct SaveOptions {
  float dpi = 0.0f;  // 0: write no resolution
  int jpegQuality = 100;
  int quality = 0;              // 1-100 for HEIF, AVIF, WebP, JPEG XL; 0: their default (90)
  bool sourceLossless = false;  // WebP and JPEG XL are written lossless
  bool jpegProgressive = false;
  ColorRef gifTransparent = kNoColor;  // kNoColor: no colour is marked transparent
  const SaveMetadata* metadata = nullptr;  // blocks to embed, already corrected; null: none
  // Not kNoColor: a 32-bit picture is written laid over this colour, row by row as it is
  // written, with the bytes a whole composite would have (writers of opaque formats only).
  ColorRef backdrop = kNoColor;
  JpegSampling jpegSampling{};  // 4:2:0 unless the source JPEG had another
  bool grey = false;  // the picture is grey (B = G = R): the writers that can keep grey do
};

// A file opened once. For a row that reads the whole file, its bytes, read once: the decoder
// takes its pixels from them, the metadata reader its blocks, and a row with a lossless writer
// keeps them, so all three see the same file. Any other row's decoder reads only what its
// layout needs from the stream (a BMP padded to gigabytes costs its few bytes).
struct PictureFile {
  const std::string& path;  // names the file in a refusal's reason
  std::FILE* stream;        // at the start of the file; the decoder's of a row without bytes
  std::span<const std::uint8_t> bytes;  // the whole file, for a row that reads it whole
  // The same bytes, where nothing needs them once decoded (a row without a lossless writer,
  // read by FileFormat::read): the decoder may give the pages of pixel data back as it passes
  // them (formats/detail/PassedBytes.h), so that they are not held beside the whole picture.
  // They then read as zeros; the metadata reader, which runs after it, reads the file's
  // directories and blocks, never its pixel data. Empty: the bytes stay as they are.
  std::span<std::uint8_t> passable = {};
};

// The stored pixels, the resolution and (GIF) the transparent colour; no bitmap when the bytes
// cannot be read as the format. The picture is not yet turned upright unless the row says the
// decoder does it.
using PictureDecoder = LoadedPicture (*)(const PictureFile& file);
// The metadata blocks of the file's bytes; a damaged block is dropped with a note.
using MetadataReader = PictureMetadata (*)(std::span<const std::uint8_t> bytes);
// The whole read of a path (FileFormat::read): what the formats' Load functions are.
using PictureReader = LoadedPicture (*)(const std::string& path);
// True once the file is written from `rows` (read from the top down, each row once, unless the
// writer needs every pixel at once); on failure the file at `path` is as it was.
using PictureWriter = bool (*)(const std::string& path, RowSource& rows, const SaveOptions& options);
// The writer given a whole bitmap in memory.
[[nodiscard]] inline bool SaveBitmap(PictureWriter writer, const std::string& path, const Bitmap& bitmap,
                                     const SaveOptions& options) {
  BitmapRows rows(bitmap);
  return writer(path, rows, options);
}
// The resolution exactly as the writer stores it, as EXIF writes it: the saved metadata then
// says what the file says.
using ResolutionRule = StoredResolution (*)(float dpi);

enum class LosslessResult {
  Written,     // the file is in place
  NotPossible, // the file cannot take the transform: re-encode
  NotWholeBlocks, // the transform would not be perfect: a side is not a multiple of the block
  Failed,      // the file could not be written; the target is as it was
};
// Writes `source` (the bytes of a file of the format, as read) transformed as EXIF
// `orientation` says (1..8; 1 copies it), with the resolution `dpi` and the prepared metadata
// blocks in place of the source's own.
using LosslessWriter = LosslessResult (*)(const std::string& path, const std::vector<std::uint8_t>& source,
                                          int orientation, float dpi, const SaveMetadata* blocks);

// The metadata kinds a format holds, read and written.
enum MetadataKind : unsigned {
  kMetadataExif = 1u << 0,
  kMetadataXmp = 1u << 1,
  kMetadataIptc = 1u << 2,
  kMetadataIcc = 1u << 3,
  kMetadataExtendedXmp = 1u << 4,  // XMP beyond one block, in GUID-linked chunks
  kMetadataPhotoshop = 1u << 5,    // Photoshop's image resources beside the IPTC records
  // The EXIF block is stored as one block, whose own offsets stay valid when it is patched in
  // place (not rewritten as the file's own directories, as a TIFF stores it).
  kMetadataExifBlock = 1u << 6,
};
using MetadataKinds = unsigned;

// Who turns the stored rows upright.
enum class OrientationRule : std::uint8_t {
  None,       // the format stores no orientation
  FromExif,   // the EXIF block's Orientation, applied after the decoder
  ByDecoder,  // the decoder applies the file's own; the metadata's then counts as applied
};

struct FileFormat {
  ImageFileType type;
  const char* name;                              // as messages name it: "JPEG"
  // True when a file's first bytes (at least 16, where the file has them) are the format's
  // signature, so that a file can be known by what it is.
  bool (*startsLike)(std::span<const std::uint8_t> head);
  bool wholeFile;  // the decoder takes the file's bytes (PictureFile::bytes), not its stream
  std::span<const std::string_view> extensions;  // lower case, with the dot
  PictureDecoder decode;
  MetadataReader readMetadata;  // null when the format holds no metadata
  PictureWriter write;  // null for a format that is only read (camera RAW)
  StringId filterText;  // the Save As dialog's pair for the format (and the Open dialog's)
  StringId filterPatterns;
  MetadataKinds metadata;       // what its files hold
  // The largest block one of its files can hold (a JPEG marker segment), 0 for no limit.
  std::size_t maxMetadataBlock;
  ResolutionRule storedResolution;
  OrientationRule orientation;
  std::span<const SampleFormat> writes;  // the sample formats written as they are
  bool opaque;   // keeps no transparency: a save composites the picture onto a background
                 // (through SaveOptions::backdrop, without a composite bitmap)
  bool palette;  // keeps 256 colours and one transparent colour: a save asks first
  bool takesQuality;  // its writer encodes at SaveOptions::jpegQuality (spindra-cli's --quality)
  // Writes the kept file bytes turned and mirrored without decoding them (JPEG quarter turns);
  // null when the format has no such transform.
  LosslessWriter lossless;
  bool storesExactly;  // keeps every pixel as given: a later lossless save loses nothing
  bool openFilter;     // has a filter of its own in the Open dialog, after pictures and all files

  // The whole read of the file at `path`: its bytes read once, decoded, its metadata read
  // from those bytes, turned upright by the row's rule, and the bytes kept where the row has a
  // lossless writer. No bitmap and no dpi when the file or the upright copy cannot be had.
  LoadedPicture read(const std::string& path) const;
};

// Every format, in the order of ImageFileType.
std::span<const FileFormat> FileFormats();
const FileFormat& FormatOf(ImageFileType type);

// The format of an extension with its dot (".JPG", case-insensitive); nothing when no format
// has it.
std::optional<ImageFileType> FileTypeOfExtension(std::string_view extension);
// True when the format can be written.
inline bool CanWrite(const FileFormat& format) { return format.write != nullptr; }
// The format a path names by its extension (case-insensitive); BMP for anything else.
ImageFileType FileTypeFromPath(std::string_view path);

// Every extension of every format, in table order, each without its dot after `prefix`,
// separated by spaces: ".bmp .gif .jpg ..." by default.
std::string ExtensionList(std::string_view prefix = ".");
