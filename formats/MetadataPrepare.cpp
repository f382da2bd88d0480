// Making the source's blocks true of the saved file, before any writer starts.

#include <cmath>

#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "formats/detail/Resolution.h"
#include "platform/Diagnostics.h"

namespace {

// A JPEG marker segment holds at most 65533 bytes after its length.
constexpr std::size_t kMaxJpegSegment = 65533;


// The resolution exactly as the target's writer stores it.
StoredResolution ResolutionStoredBy(ImageFileType target, float dpi) {
  StoredResolution stored;
  if (!(dpi > 0) || !std::isfinite(dpi)) return stored;
  switch (target) {
    case kFileTypeJpeg:
      stored.numerator = JfifDensityFromDpi(dpi);
      break;
    case kFileTypePng: {
      // pixels per metre x 0.0254 = dots per inch
      const std::uint32_t perMetre = PixelsPerMetreFromDpi(dpi);
      if (perMetre <= 0x7FFFFFFFu / 127) {
        stored.numerator = static_cast<std::int32_t>(perMetre * 127);
        stored.denominator = 5000;
      }
      break;
    }
    default: {
      const double scaled = std::round(static_cast<double>(dpi) * 10000.0);
      if (scaled < 2147483647.0) {
        stored.numerator = static_cast<std::int32_t>(scaled);
        stored.denominator = 10000;
      }
      break;
    }
  }
  if (stored.numerator == 0) stored = StoredResolution{};
  return stored;
}

std::vector<std::uint8_t> CorrectedExif(const std::vector<std::uint8_t>& source, std::int32_t width,
                                        std::int32_t height, StoredResolution resolution) {
  std::vector<std::uint8_t> out;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::ExifData exif;
        const Exiv2::ByteOrder order =
            Exiv2::ExifParser::decode(exif, source.data(), static_cast<std::uint32_t>(source.size()));
        CorrectExif(exif, width, height, resolution);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        out.assign(blob.begin(), blob.end());
        return !out.empty();
      },
      &why);
  if (!ok) Drop("EXIF", why);
  return out;
}

std::string CorrectedXmp(const std::string& source, std::int32_t width, std::int32_t height,
                         StoredResolution resolution) {
  std::string out;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, source) != 0) return false;
        CorrectXmp(xmp, width, height, resolution);
        return Exiv2::XmpParser::encode(out, xmp, Exiv2::XmpParser::useCompactFormat) == 0 && !out.empty();
      },
      &why);
  if (!ok) {
    Drop("XMP", why);
    out.clear();
  }
  return out;
}

// What a JPEG cannot hold in one segment is left out, with a note.
void FitJpegSegments(SaveMetadata* blocks) {
  if (blocks->exif.size() + kExifHeader.size() > kMaxJpegSegment) {
    blocks->exif.clear();
    Drop("EXIF", "too large for a JPEG segment");
  }
  if (blocks->xmp.size() + kXmpHeader.size() > kMaxJpegSegment) {
    blocks->xmp.clear();
    Drop("XMP", "too large for a JPEG segment");
  }
  // The Photoshop header, one 12-byte resource header and a padding byte.
  if (blocks->iptc.size() + kPhotoshopHeader.size() + 13 > kMaxJpegSegment) {
    blocks->iptc.clear();
    Drop("IPTC", "too large for a JPEG segment");
  }
}

}  // namespace

namespace {

SaveMetadata CorrectedBlocks(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                             std::int32_t height, float dpi, const MetadataChoice& choice) {
  SaveMetadata blocks;
  // BMP and GIF hold no metadata, and camera RAW is never written.
  if (target == kFileTypeBmp || target == kFileTypeGif || target == kFileTypeRaw) return blocks;
  if (choice.keepIcc) blocks.icc = source.icc;
  if (!choice.keepMetadata) return blocks;
  const StoredResolution resolution = ResolutionStoredBy(target, dpi);
  if (!source.exif.empty()) blocks.exif = CorrectedExif(source.exif, width, height, resolution);
  if (!source.xmp.empty()) blocks.xmp = CorrectedXmp(source.xmp, width, height, resolution);
  // Only JPEG and TIFF have a standard place for IPTC records.
  if (target == kFileTypeJpeg || target == kFileTypeTiff) blocks.iptc = source.iptc;
  if (target == kFileTypeJpeg) FitJpegSegments(&blocks);
  return blocks;
}

}  // namespace

SaveMetadata PrepareSaveMetadata(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                                 std::int32_t height, float dpi, const MetadataChoice& choice) {
  try {
    return CorrectedBlocks(source, target, width, height, dpi, choice);
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}
