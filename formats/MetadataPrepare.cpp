// Making the source's blocks true of the saved file, before any writer starts.

#include <cmath>

#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "platform/Diagnostics.h"

namespace {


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

// What one block of the target cannot hold is left out, with a note. The sizes count the
// headers a JPEG segment gives each block, the largest of the formats with such a limit.
void FitBlocks(const FileFormat& target, SaveMetadata* blocks) {
  const std::size_t limit = target.maxMetadataBlock;
  const std::string why = std::string("too large for a ") + target.name + " segment";
  if (blocks->exif.size() + kExifHeader.size() > limit) {
    blocks->exif.clear();
    Drop("EXIF", why);
  }
  if (blocks->xmp.size() + kXmpHeader.size() > limit) {
    blocks->xmp.clear();
    Drop("XMP", why);
  }
  // The Photoshop header, one 12-byte resource header and a padding byte.
  if (blocks->iptc.size() + kPhotoshopHeader.size() + 13 > limit) {
    blocks->iptc.clear();
    Drop("IPTC", why);
  }
}

}  // namespace

namespace {

SaveMetadata CorrectedBlocks(const PictureMetadata& source, const FileFormat& target, std::int32_t width,
                             std::int32_t height, float dpi, const MetadataChoice& choice) {
  SaveMetadata blocks;
  const MetadataKinds holds = target.metadata;
  if (choice.keepIcc && (holds & kMetadataIcc) != 0) blocks.icc = source.icc;
  if (!choice.keepMetadata) return blocks;
  StoredResolution resolution;
  if (target.storedResolution != nullptr && dpi > 0 && std::isfinite(dpi)) resolution = target.storedResolution(dpi);
  if (resolution.numerator == 0) resolution = StoredResolution{};
  if (!source.exif.empty() && (holds & kMetadataExif) != 0)
    blocks.exif = CorrectedExif(source.exif, width, height, resolution);
  if (!source.xmp.empty() && (holds & kMetadataXmp) != 0)
    blocks.xmp = CorrectedXmp(source.xmp, width, height, resolution);
  if ((holds & kMetadataIptc) != 0) blocks.iptc = source.iptc;
  if (target.maxMetadataBlock != 0) FitBlocks(target, &blocks);
  return blocks;
}

}  // namespace

SaveMetadata PrepareSaveMetadata(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                                 std::int32_t height, float dpi, const MetadataChoice& choice) {
  try {
    return CorrectedBlocks(source, FormatOf(target), width, height, dpi, choice);
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}
