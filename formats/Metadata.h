#pragma once
// The metadata a picture file carries beside its pixels, as raw blocks: kept with the picture
// from the open and written, corrected for the turn, into the saved file where its format holds
// them. Parsing and serialising go through exiv2, in memory only; no exception leaves these
// functions, and a damaged block is dropped with a note (platform/Diagnostics.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"

// Declared in formats/FormatTable.h.
enum ImageFileType : std::int32_t;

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

// The metadata readers of the format table's rows, each on a file's bytes.
// A JPEG's APP1 Exif and XMP, APP13 IPTC and APP2 ICC segments.
PictureMetadata ReadJpegMetadata(std::span<const std::uint8_t> bytes);
// A PNG's eXIf, iTXt XML:com.adobe.xmp and iCCP chunks, walked within the bounds of the bytes.
PictureMetadata ReadPngMetadata(std::span<const std::uint8_t> bytes);
// The tags of a TIFF's first directory (its EXIF and GPS directories, XMP, IPTC and ICC tags
// and the other descriptive tags).
PictureMetadata ReadTiffMetadata(std::span<const std::uint8_t> bytes);
// The metadata of the file at `path` read as the given format holds it; empty for a format
// that holds none.
PictureMetadata ReadMetadata(ImageFileType type, const std::string& path);

// The resolution a writer stores, as EXIF gives it: inches, a rational. Zero: none stored.
struct StoredResolution {
  std::int32_t numerator = 0;
  std::int32_t denominator = 1;
};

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
  RowSource* rows = nullptr;  // read once from the top when a thumbnail is made; null: none is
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
