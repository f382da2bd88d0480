// Making the source's blocks true of the saved file, before any writer starts.

#include <cmath>

#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/detail/ExifLayout.h"
#include "formats/detail/ExifPatch.h"
#include "formats/detail/ExifThumbnail.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "formats/detail/PhotoshopResources.h"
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

// Re-serialised, a maker note moves and every offset in it goes wrong, unless it counts them
// from itself. The library's own reading of it is never written back: its re-encoding changes
// values.
void KeepOnlySelfContainedMakerNote(Exiv2::ExifData& exif, const std::vector<std::uint8_t>& makerNote) {
  bool hadNote = false;
  for (auto it = exif.begin(); it != exif.end();) {
    const std::string group = it->groupName();
    const bool decoded = Exiv2::ExifTags::isMakerGroup(group) || group == "MakerNote";
    const bool raw = it->key() == "Exif.Photo.MakerNote";
    hadNote = hadNote || decoded || raw;
    it = decoded || (raw && !IsSelfContainedMakerNote(makerNote)) ? exif.erase(it) : std::next(it);
  }
  if (hadNote && !IsSelfContainedMakerNote(makerNote)) AddNote("maker note left out: its offsets would not stay valid");
}

std::vector<std::uint8_t> ReserialisedExif(const std::vector<std::uint8_t>& source, std::int32_t width,
                                           std::int32_t height, StoredResolution resolution,
                                           const ThumbnailMaker& makeThumbnail) {
  std::vector<std::uint8_t> out;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::ExifData exif;
        const Exiv2::ByteOrder order =
            Exiv2::ExifParser::decode(exif, source.data(), static_cast<std::uint32_t>(source.size()));
        const bool hadThumbnail = Exiv2::ExifThumbC(exif).copy().size_ > 0;
        KeepOnlySelfContainedMakerNote(exif, MakerNoteOf(source));
        CorrectExif(exif, width, height, resolution);
        if (hadThumbnail) {
          const std::vector<std::uint8_t> thumbnail = makeThumbnail();
          if (!thumbnail.empty())
            Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
          else
            AddNote("EXIF thumbnail dropped (it could not be made)");
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        out.assign(blob.begin(), blob.end());
        return !out.empty();
      },
      &why);
  if (!ok) Drop("EXIF", why);
  return out;
}

std::vector<std::uint8_t> CorrectedExif(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                                        std::int32_t height, StoredResolution resolution,
                                        const SavedPicture& picture) {
  const ThumbnailMaker makeThumbnail = [&] {
    return picture.bitmap != nullptr ? MakeExifThumbnail(*picture.bitmap, picture.backdrop)
                                     : std::vector<std::uint8_t>{};
  };
  // A TIFF's EXIF goes into directories of its own, written tag by tag.
  if (source.exifVerbatim && target != kFileTypeTiff) {
    std::vector<std::uint8_t> patched = source.exif;
    const std::size_t room = target == kFileTypeJpeg ? kMaxJpegSegment - kExifHeader.size() : kMaxInflatedBlock;
    if (PatchExifInPlace(&patched, width, height, resolution, makeThumbnail, room)) return patched;
  }
  return ReserialisedExif(source.exif, width, height, resolution, makeThumbnail);
}

std::string CorrectedXmp(const std::string& source, std::int32_t width, std::int32_t height,
                         StoredResolution resolution, bool dropExtension) {
  std::string out;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, source) != 0) return false;
        CorrectXmp(xmp, width, height, resolution);
        if (dropExtension) {
          auto pointer = xmp.findKey(Exiv2::XmpKey("Xmp.xmpNote.HasExtendedXMP"));
          if (pointer != xmp.end()) xmp.erase(pointer);
        }
        // A packet that held nothing but the pointer to its extension is left out whole.
        if (xmp.empty()) return true;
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
  if (blocks->xmp.empty() && !blocks->extendedXmp.empty()) {
    blocks->extendedXmp.clear();
    AddNote("extended XMP dropped (its main packet is not kept)");
  }
  if (!blocks->photoshop.empty() && blocks->photoshop.size() + kPhotoshopHeader.size() > kMaxJpegSegment) {
    blocks->photoshop.clear();
    Drop("Photoshop", "too large for a JPEG segment");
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
                             std::int32_t height, float dpi, const MetadataChoice& choice,
                             const SavedPicture& picture) {
  SaveMetadata blocks;
  if (source.secondaryImages) AddNote("MPF secondary images dropped (they cannot follow a turn)");
  if (target != kFileTypeJpeg && target != kFileTypePng && target != kFileTypeTiff) return blocks;
  if (choice.keepIcc) blocks.icc = source.icc;
  if (!choice.keepMetadata) return blocks;
  const StoredResolution resolution = ResolutionStoredBy(target, dpi);
  if (!source.exif.empty()) blocks.exif = CorrectedExif(source, target, width, height, resolution, picture);
  // Only a JPEG holds extended XMP; elsewhere it goes with the main packet's pointer to it.
  const bool dropExtension = !source.extendedXmp.empty() && target != kFileTypeJpeg;
  if (dropExtension) AddNote("extended XMP dropped (only a JPEG can hold it)");
  if (target == kFileTypeJpeg) blocks.extendedXmp = source.extendedXmp;
  if (!source.xmp.empty())
    blocks.xmp = source.xmpParsed ? CorrectedXmp(source.xmp, width, height, resolution, dropExtension) : source.xmp;
  // PNG has no standard place for IPTC records.
  if (target != kFileTypePng) blocks.iptc = source.iptc;
  if (target == kFileTypeJpeg && !source.photoshop.empty())
    blocks.photoshop = ResourcesWithIptc(source.photoshop, blocks.iptc);
  if (target == kFileTypeJpeg) FitJpegSegments(&blocks);
  return blocks;
}

}  // namespace

SaveMetadata PrepareSaveMetadata(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                                 std::int32_t height, float dpi, const MetadataChoice& choice,
                                 const SavedPicture& picture) {
  try {
    return CorrectedBlocks(source, target, width, height, dpi, choice, picture);
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}
