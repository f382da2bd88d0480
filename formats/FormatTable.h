#pragma once
// The picture formats the program reads and writes, in one table: each format's extensions,
// reader, writer, Save As filter texts and name. Every caller that needs to know a format goes
// through it; a new format is one more row here and its own reader and writer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/Metadata.h"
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
};

// What every reader hands back. A plain struct: later readers add what they find.
struct LoadedPicture {
  BitmapPtr bitmap;                    // null when the file cannot be read
  float dpi = 0.0f;                    // dots per inch; 0 when the file states none
  ColorRef gifTransparent = kNoColor;  // a GIF's own transparent colour (0x00BBGGRR)
  PictureMetadata metadata;            // EXIF, XMP, IPTC, ICC; the bitmap is already upright
  std::vector<std::uint8_t> fileBytes; // a JPEG's own bytes, for lossless quarter turns
  // Set when the file ends early: the bitmap then holds only the rows read whole (or all rows
  // of a picture that misses detail), and the caller decides whether that is worth opening.
  std::optional<ShortRead> shortRead;
};

// What a writer may be told beyond the bitmap; each writer uses the fields of its format.
struct SaveOptions {
  float dpi = 0.0f;  // 0: write no resolution
  int jpegQuality = 100;
  bool jpegProgressive = false;
  ColorRef gifTransparent = kNoColor;  // kNoColor: no colour is marked transparent
  const SaveMetadata* metadata = nullptr;  // blocks to embed, already corrected; null: none
  // Not kNoColor: a 32-bit picture is written laid over this colour, row by row as it is
  // written, with the bytes a whole composite would have (writers of opaque formats only).
  ColorRef backdrop = kNoColor;
};

using PictureReader = LoadedPicture (*)(const std::string& path);
// True once the file is written; on failure the file at `path` is as it was.
using PictureWriter = bool (*)(const std::string& path, const Bitmap& bitmap, const SaveOptions& options);

struct FileFormat {
  ImageFileType type;
  const char* name;                              // as messages name it: "JPEG"
  std::span<const std::string_view> extensions;  // lower case, with the dot
  PictureReader read;
  PictureWriter write;
  StringId filterText;  // the Save As dialog's pair for the format
  StringId filterPatterns;
  bool opaque;   // keeps no transparency: a save composites the picture onto a background
                 // (through SaveOptions::backdrop, without a composite bitmap)
  bool palette;  // keeps 256 colours and one transparent colour: a save asks first
};

// Every format, in the order of ImageFileType.
std::span<const FileFormat> FileFormats();
const FileFormat& FormatOf(ImageFileType type);

// The format of an extension with its dot (".JPG", case-insensitive); nothing when no format
// has it.
std::optional<ImageFileType> FileTypeOfExtension(std::string_view extension);
// The format a path names by its extension (case-insensitive); BMP for anything else.
ImageFileType FileTypeFromPath(std::string_view path);

// Every extension of every format, in table order, each without its dot after `prefix`,
// separated by spaces: ".bmp .gif .jpg ..." by default.
std::string ExtensionList(std::string_view prefix = ".");
