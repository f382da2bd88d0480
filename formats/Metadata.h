#pragma once
// The metadata a picture file carries beside its pixels, as raw blocks: kept with the picture
// from the open and written, corrected for the turn, into the saved file where its format holds
// them. Parsing and serialising go through exiv2, in memory only; no exception leaves these
// functions, and a damaged block is dropped with a note (platform/Diagnostics.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

// Declared in formats/FormatTable.h.
enum ImageFileType : std::int32_t;
struct LoadedPicture;

struct PictureMetadata {
  std::vector<std::uint8_t> exif;  // a TIFF structure (byte order mark first), no "Exif" header
  std::string xmp;                 // the XMP packet
  std::vector<std::uint8_t> iptc;  // IPTC-IIM records
  std::vector<std::uint8_t> icc;   // the ICC profile
  int orientation = 1;             // EXIF / TIFF orientation of the stored rows, 1..8
  // The EXIF block is the source's own bytes (a JPEG's APP1, a PNG's eXIf), so the offsets in
  // it hold as long as it is changed in place; a TIFF's is re-serialised from its directories.
  bool exifVerbatim = false;
  bool xmpParsed = true;                   // false: kept byte for byte, never corrected
  std::vector<std::uint8_t> photoshop;     // a JPEG's Photoshop image resources (APP13), whole
  std::vector<std::vector<std::uint8_t>> extendedXmp;  // a JPEG's extended XMP chunks, as stored
  bool secondaryImages = false;            // a JPEG's MPF index of further images

  bool Empty() const { return exif.empty() && xmp.empty() && iptc.empty() && icc.empty() && extendedXmp.empty(); }
};

// Reads the blocks of a JPEG held in memory (APP1 Exif and XMP, APP13 IPTC, APP2 ICC).
PictureMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size);
// Reads the blocks of a PNG file (eXIf, iTXt XML:com.adobe.xmp, iCCP), walking its chunks
// within the bounds of the file.
PictureMetadata ReadPngMetadata(const std::string& path);
// Reads the tags of the first directory of a TIFF file (its EXIF and GPS directories, XMP,
// IPTC and ICC tags and the other descriptive tags).
PictureMetadata ReadTiffMetadata(const std::string& path);
// The whole file, or empty when it cannot be read (or is far larger than any picture file).
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
// The metadata of the file at `path` in the given format; empty for BMP and GIF.
PictureMetadata ReadMetadata(ImageFileType type, const std::string& path);
// Reads the picture at `path` with `read` (its bitmap and dpi), then adds what the file carries
// beside: the metadata, a JPEG's bytes, and the bitmap turned upright by the EXIF orientation
// (JPEG, PNG; the TIFF reader applies its tag itself). No bitmap and no dpi when either the
// file or the upright copy cannot be had.
using BitmapFileReader = BitmapPtr (*)(const std::string& path, float* dpi);
LoadedPicture LoadWithMetadata(ImageFileType type, const std::string& path, BitmapFileReader read);

// What the user asked to keep.
struct MetadataChoice {
  bool keepMetadata = true;  // EXIF, XMP, IPTC
  bool keepIcc = true;
};

// The blocks a writer embeds, already corrected for the saved picture.
struct SaveMetadata {
  std::vector<std::uint8_t> exif;  // TIFF structure (JPEG and PNG writers)
  std::string xmp;
  std::vector<std::uint8_t> iptc;
  std::vector<std::uint8_t> icc;
  std::vector<std::uint8_t> photoshop;  // JPEG: image resources carrying `iptc`; empty: IPTC alone
  std::vector<std::vector<std::uint8_t>> extendedXmp;  // JPEG: APP1 extension chunks

  bool Empty() const { return exif.empty() && xmp.empty() && iptc.empty() && icc.empty(); }
};

// The saved picture, for the EXIF thumbnail: its pixels laid over `backdrop` (kNoColor: white).
struct SavedPicture {
  const Bitmap* bitmap = nullptr;  // null: no thumbnail is made
  ColorRef backdrop = kNoColor;
};

// The source's blocks corrected for a saved picture of `width` x `height` at `dpi` (0: the
// writer stores none) in `target`: Orientation 1, the pixel dimensions, the resolution, a
// thumbnail made from `picture` where the source had one. A verbatim EXIF block going to a JPEG
// or PNG is changed in place, so that its maker note stays valid; re-serialised, only a maker
// note whose offsets count from itself is kept. Blocks the target cannot hold are left out.
// Blocks that cannot be parsed or made to fit are dropped with a note.
SaveMetadata PrepareSaveMetadata(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                                 std::int32_t height, float dpi, const MetadataChoice& choice,
                                 const SavedPicture& picture = {});
