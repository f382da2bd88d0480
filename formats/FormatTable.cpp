/*
 * Keeps one constant row per picture format: its extensions, its signature test, the functions
 * that read and write it, and the properties callers choose by. The rows stand in the order of the
 * ImageFileType values, which lets FormatOf find one by index; static_asserts stop the build when
 * a row is out of place or its transparency contradicts the formats it writes. A path becomes a
 * type through FileTypeFromPath, and the type becomes a row through FormatOf. Both fall back to
 * BMP, for an unknown extension and for a type outside the table, so neither has a failure for the
 * caller to handle.
 */
#include "formats/FormatTable.h"

#include <cctype>
#include <cstring>

#include "formats/Bmp.h"
#include "formats/Heif.h"
#include "formats/Jxl.h"
#include "formats/Jpeg.h"
#include "formats/LosslessJpeg.h"
#include "formats/Png.h"
#include "formats/Raw.h"
#include "formats/Tiff.h"
#include "formats/Webp.h"
#include "gif/Gif.h"

namespace {

// The GIF codec keeps its own interface; these fit it to the table's.
LoadedPicture DecodeGifPicture(const PictureFile& file) {
  LoadedPicture picture;
  // The transparent colour travels beside the bitmap and comes back as `options.gifTransparent`
  // when a caller passes it on to SaveGifPicture.
  picture.bitmap = DecodeGif(file.stream, file.path, &picture.gifTransparent);
  return picture;
}

bool StartsLikeGif(std::span<const std::uint8_t> head) {
  // The length is tested first, so a head shorter than six bytes is simply not a GIF and neither
  // compare reads past it.
  return head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0);
}

// The palette is chosen from every pixel, so the GIF writer takes the whole picture.
bool SaveGifPicture(const std::string& path, RowSource& rows, const SaveOptions& options) {
  // A source that already has its whole bitmap is used directly, which saves gathering a second
  // copy. Otherwise the rows are collected first, and a failure there returns false before SaveGif
  // is called.
  if (const Bitmap* whole = rows.WholeBitmap()) return SaveGif(path, *whole, options.gifTransparent);
  const BitmapPtr gathered = GatherRows(rows);
  return gathered && SaveGif(path, *gathered, options.gifTransparent);
}

// Names are lower case and start with the dot: FileTypeFromPath looks them up with the dot, and
// ExtensionList cuts off the first character. A name belongs in one list only, since the lookup
// stops at the first match.
constexpr std::string_view kBmpExtensions[] = {".bmp"};
constexpr std::string_view kGifExtensions[] = {".gif"};
constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg", ".jpe", ".jfif"};
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};
constexpr std::string_view kHeifExtensions[] = {".heic", ".heif", ".hif"};
constexpr std::string_view kAvifExtensions[] = {".avif"};
constexpr std::string_view kWebpExtensions[] = {".webp"};
constexpr std::string_view kJxlExtensions[] = {".jxl"};
constexpr std::string_view kRawExtensions[] = {".dng", ".cr2", ".cr3", ".nef", ".arw", ".raf", ".orf", ".rw2", ".pef"};

// Sample formats a row can list under `writes`. A format with alpha may appear only in a row that
// is not opaque, which is checked below the table.
constexpr SampleFormat kEightBitFormats[] = {kBgr8, kBgra8};
constexpr SampleFormat kDeepFormats[] = {kBgr8, kBgra8, kBgr16, kBgra16};
constexpr SampleFormat kOpaqueFormats[] = {kBgr8};
// Bits that the rows combine. These are the four general kinds, not every bit there is: the JPEG
// row adds three more for its own blocks, and the PNG row adds one.
constexpr MetadataKinds kAllMetadata = kMetadataExif | kMetadataXmp | kMetadataIptc | kMetadataIcc;
// What the formats of phones and the web hold: no place for IPTC records.
constexpr MetadataKinds kExifXmpIcc = kMetadataExif | kMetadataXmp | kMetadataIcc;
// A JPEG marker segment holds at most 65533 bytes after its length.
constexpr std::size_t kMaxJpegSegment = 65533;

// A new row goes at the position of its type's value. Function fields can be null and must be
// tested before a call: `write` for RAW, `readMetadata` for BMP and GIF, `storedResolution` for
// BMP, GIF and RAW, and `lossless` for all but JPEG. HEIF and AVIF share their decoder and
// metadata reader but differ in signature, extensions and writer. RAW lists formats under `writes`
// although it has no writer, because the check below refuses an empty list.
constexpr FileFormat kFormats[] = {
    {.type = kFileTypeBmp,
     .name = "BMP",
     .startsLike = StartsLikeBmp,
     .wholeFile = false,
     .extensions = kBmpExtensions,
     .decode = DecodeBmp,
     .readMetadata = nullptr,
     .write = SaveBmp,
     .filterText = StringId::BmpFilter,
     .filterPatterns = StringId::BmpFilterPatterns,
     .metadata = 0,
     .maxMetadataBlock = 0,
     .storedResolution = nullptr,
     .orientation = OrientationRule::None,
     .writes = kEightBitFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = false,
     .lossless = nullptr,
     .storesExactly = true,
     .openFilter = false},
    {.type = kFileTypeGif,
     .name = "GIF",
     .startsLike = StartsLikeGif,
     .wholeFile = false,
     .extensions = kGifExtensions,
     .decode = DecodeGifPicture,
     .readMetadata = nullptr,
     .write = SaveGifPicture,
     .filterText = StringId::GifFilter,
     .filterPatterns = StringId::GifFilterPatterns,
     .metadata = 0,
     .maxMetadataBlock = 0,
     .storedResolution = nullptr,
     .orientation = OrientationRule::None,
     .writes = kEightBitFormats,  // reduced to 256 colours and one transparent colour
     .opaque = false,
     .palette = true,
     .takesQuality = false,
     .lossless = nullptr,
     .storesExactly = true,
     .openFilter = false},
    {.type = kFileTypeJpeg,
     .name = "JPEG",
     .startsLike = StartsLikeJpeg,
     .wholeFile = true,
     .extensions = kJpegExtensions,
     .decode = DecodeJpeg,
     .readMetadata = ReadJpegMetadata,
     .write = SaveJpeg,
     .filterText = StringId::JpegFilter,
     .filterPatterns = StringId::JpegFilterPatterns,
     .metadata = kAllMetadata | kMetadataExifBlock | kMetadataExtendedXmp | kMetadataPhotoshop,
     .maxMetadataBlock = kMaxJpegSegment,
     .storedResolution = JpegStoredResolution,
     .orientation = OrientationRule::FromExif,
     .writes = kOpaqueFormats,
     .opaque = true,
     .palette = false,
     .takesQuality = true,
     .lossless = SaveJpegLossless,
     .storesExactly = false,
     .openFilter = false},
    {.type = kFileTypePng,
     .name = "PNG",
     .startsLike = StartsLikePng,
     .wholeFile = true,
     .extensions = kPngExtensions,
     .decode = DecodePng,
     .readMetadata = ReadPngMetadata,
     .write = SavePng,
     .filterText = StringId::PngFilter,
     .filterPatterns = StringId::PngFilterPatterns,
     // No standard place for IPTC records.
     .metadata = kMetadataExif | kMetadataExifBlock | kMetadataXmp | kMetadataIcc,
     .maxMetadataBlock = 0,
     .storedResolution = PngStoredResolution,
     .orientation = OrientationRule::FromExif,
     .writes = kDeepFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = false,
     .lossless = nullptr,
     .storesExactly = true,
     .openFilter = false},
    {.type = kFileTypeTiff,
     .name = "TIFF",
     .startsLike = StartsLikeTiff,
     .wholeFile = true,
     .extensions = kTiffExtensions,
     .decode = DecodeTiff,
     .readMetadata = ReadTiffMetadata,
     .write = SaveTiff,
     .filterText = StringId::TiffFilter,
     .filterPatterns = StringId::TiffFilterPatterns,
     .metadata = kAllMetadata,
     .maxMetadataBlock = 0,
     .storedResolution = TiffStoredResolution,
     .orientation = OrientationRule::ByDecoder,
     .writes = kDeepFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = false,
     .lossless = nullptr,
     .storesExactly = true,
     .openFilter = false},
    {.type = kFileTypeHeif,
     .name = "HEIF",
     .startsLike = StartsLikeHeif,
     .wholeFile = true,
     .extensions = kHeifExtensions,
     .decode = DecodeHeif,
     .readMetadata = ReadHeifMetadata,
     .write = SaveHeic,
     .filterText = StringId::HeifFilter,
     .filterPatterns = StringId::HeifFilterPatterns,
     .metadata = kExifXmpIcc,
     .maxMetadataBlock = 0,
     .storedResolution = TiffStoredResolution,  // in EXIF, the only place these files have
     .orientation = OrientationRule::ByDecoder,
     .writes = kEightBitFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = true,
     .lossless = nullptr,
     .storesExactly = false,
     .openFilter = true},
    {.type = kFileTypeAvif,
     .name = "AVIF",
     .startsLike = StartsLikeAvif,
     .wholeFile = true,
     .extensions = kAvifExtensions,
     .decode = DecodeHeif,
     .readMetadata = ReadHeifMetadata,
     .write = SaveAvif,
     .filterText = StringId::AvifFilter,
     .filterPatterns = StringId::AvifFilterPatterns,
     .metadata = kExifXmpIcc,
     .maxMetadataBlock = 0,
     .storedResolution = TiffStoredResolution,  // in EXIF, the only place these files have
     .orientation = OrientationRule::ByDecoder,
     .writes = kEightBitFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = true,
     .lossless = nullptr,
     .storesExactly = false,
     .openFilter = true},
    {.type = kFileTypeWebp,
     .name = "WebP",
     .startsLike = StartsLikeWebp,
     .wholeFile = true,
     .extensions = kWebpExtensions,
     .decode = DecodeWebp,
     .readMetadata = ReadWebpMetadata,
     .write = SaveWebp,
     .filterText = StringId::WebpFilter,
     .filterPatterns = StringId::WebpFilterPatterns,
     .metadata = kExifXmpIcc,
     .maxMetadataBlock = 0,
     .storedResolution = TiffStoredResolution,  // in EXIF, the only place these files have
     .orientation = OrientationRule::FromExif,
     .writes = kEightBitFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = true,
     .lossless = nullptr,
     .storesExactly = false,
     .openFilter = true},
    {.type = kFileTypeJxl,
     .name = "JPEG XL",
     .startsLike = StartsLikeJxl,
     .wholeFile = true,
     .extensions = kJxlExtensions,
     .decode = DecodeJxl,
     .readMetadata = ReadJxlMetadata,
     .write = SaveJxl,
     .filterText = StringId::JxlFilter,
     .filterPatterns = StringId::JxlFilterPatterns,
     .metadata = kExifXmpIcc,
     .maxMetadataBlock = 0,
     .storedResolution = TiffStoredResolution,  // in EXIF, the only place these files have
     .orientation = OrientationRule::ByDecoder,
     .writes = kDeepFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = true,
     .lossless = nullptr,
     .storesExactly = false,
     .openFilter = true},
    {.type = kFileTypeRaw,
     .name = "camera RAW",
     .startsLike = StartsLikeRaw,
     .wholeFile = true,
     .extensions = kRawExtensions,
     .decode = DecodeRaw,
     .readMetadata = ReadRawMetadata,
     .write = nullptr,
     .filterText = StringId::RawFilter,
     .filterPatterns = StringId::RawFilterPatterns,
     .metadata = kAllMetadata,
     .maxMetadataBlock = 0,
     .storedResolution = nullptr,  // never written
     .orientation = OrientationRule::ByDecoder,
     .writes = kEightBitFormats,
     .opaque = false,
     .palette = false,
     .takesQuality = false,
     .lossless = nullptr,
     .storesExactly = false,
     .openFilter = true},
};

// Compares each row's type with its position while compiling. With the PNG and TIFF rows swapped,
// index 3 would hold type 4 and the build would stop.
constexpr bool RowsFollowTheTypes() {
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (static_cast<std::size_t>(kFormats[i].type) != i) return false;
  }
  return true;
}
static_assert(RowsFollowTheTypes(), "FormatOf indexes the table by type");

// An opaque format writes no format with alpha, and every other one writes one. (The rules on
// the rows' functions are the format table test's: a constant expression may not compare them.)
constexpr bool TransparencyFollowsTheWrittenFormats() {
  for (const FileFormat& format : kFormats) {
    bool alpha = false;
    for (SampleFormat written : format.writes) alpha = alpha || written.HasAlpha();
    // The two flags must differ. JPEG writes only kBgr8, so `alpha` is false and `opaque` true;
    // BMP also writes kBgra8, so it is the other way round. The empty list is tested separately,
    // because an opaque row without formats would pass the first test.
    if (format.opaque == alpha || format.writes.empty()) return false;
  }
  return true;
}
static_assert(TransparencyFollowsTheWrittenFormats(), "a row's transparency is that of the formats it writes");

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which uses one index for both strings.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// The span shows the constant table itself, so it stays valid for the whole run, and its index is
// the type's value.
std::span<const FileFormat> FileFormats() { return kFormats; }

const FileFormat& FormatOf(ImageFileType type) {
  // A negative type turns into a very large index, so the single comparison below catches values
  // on both sides of the table. The reference returned leads into the constant table and does not
  // expire.
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kFormats) ? kFormats[index] : kFormats[kFileTypeBmp];
}

// Expects the dot and ignores case: ".JPG" gives JPEG, while "jpg" and an empty string give
// nullopt. Unlike FileTypeFromPath it lets the caller tell an unknown extension from BMP.
std::optional<ImageFileType> FileTypeOfExtension(std::string_view extension) {
  for (const FileFormat& format : kFormats) {
    for (std::string_view name : format.extensions) {
      if (EqualsIgnoringCase(extension, name)) return format.type;
    }
  }
  return std::nullopt;
}

ImageFileType FileTypeFromPath(std::string_view path) {
  // The last dot counts, so "scan.old.PNG" is a PNG. A dot in a folder name does no harm:
  // "photos.png/scan" yields ".png/scan", which matches no extension and ends up as BMP, just like
  // a path without a dot.
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos) return kFileTypeBmp;
  return FileTypeOfExtension(path.substr(dot)).value_or(kFileTypeBmp);
}

// Lists the extensions in table order, separated by spaces, with `prefix` in place of each dot:
// "*." gives "*.bmp *.gif *.jpg" and so on, and an empty prefix gives "bmp gif jpg". RAW
// extensions are included, although that format cannot be written.
std::string ExtensionList(std::string_view prefix) {
  std::string list;
  for (const FileFormat& format : kFormats) {
    for (std::string_view name : format.extensions) {
      // The list is empty only before the first name, so there is no space at either end.
      if (!list.empty()) list += ' ';
      list += prefix;
      list += name.substr(1);
    }
  }
  return list;
}
