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
#include "platform/Diagnostics.h"

namespace {


// Re-serialised, a maker note moves and every offset in it goes wrong, unless it counts them
// from itself. The library's own reading of it is never written back: its re-encoding changes
// values.
void KeepOnlySelfContainedMakerNote(Exiv2::ExifData& exif, const std::vector<std::uint8_t>& makerNote) {
  // Entries the library decoded out of the note go in either case; the raw tag stays if the note
  // is self-contained. One message covers the whole note, however many entries it had.
  bool hadNote = false;
  for (auto it = exif.begin(); it != exif.end();) {
    const std::string group = it->groupName();
    const bool decoded = Exiv2::ExifTags::isMakerGroup(group) || group == "MakerNote";
    const bool raw = it->key() == "Exif.Photo.MakerNote";
    hadNote = hadNote || decoded || raw;
    // erase returns the following iterator, so the loop header must not advance a second time.
    it = decoded || (raw && !IsSelfContainedMakerNote(makerNote)) ? exif.erase(it) : std::next(it);
  }
  if (hadNote && !IsSelfContainedMakerNote(makerNote)) AddNote("maker note left out: its offsets would not stay valid");
}

// Decodes the whole block, corrects it and encodes it anew. This copes with changes of size that
// patching cannot, at the price of moving the data, which is why the maker note needs its own
// treatment. A failure leaves a note and returns an empty block, so the picture is saved without
// EXIF.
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
        // Asked before the block is changed, so the answer concerns the source. A source without a
        // thumbnail does not gain one, and one that had it gets a new one made from the saved
        // picture.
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
        // The source's byte order is kept; little endian stands in when the decoder could not tell
        // it.
        Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        out.assign(blob.begin(), blob.end());
        return !out.empty();
      },
      &why);
  if (!ok) Drop("EXIF", why);
  return out;
}

// Tries the gentlest way first: patching the original bytes, which leaves the rest of the block
// where it was. If that is not possible, the block is re-encoded.
std::vector<std::uint8_t> CorrectedExif(const PictureMetadata& source, const FileFormat& target, std::int32_t width,
                                        std::int32_t height, StoredResolution resolution,
                                        const SavedPicture& picture) {
  // Called on demand, so no thumbnail is made for a block that needs none. Without rows it yields
  // an empty one, which ReserialisedExif reports as dropped.
  const ThumbnailMaker makeThumbnail = [&] {
    return picture.rows != nullptr ? MakeExifThumbnail(*picture.rows, picture.backdrop)
                                     : std::vector<std::uint8_t>{};
  };
  // A format that writes its EXIF as directories of its own (TIFF) writes it tag by tag.
  if (source.exifVerbatim && (target.metadata & kMetadataExifBlock) != 0) {
    // Patching works on a copy, so the fallback below still starts from the untouched source.
    std::vector<std::uint8_t> patched = source.exif;
    // The limit counts the EXIF signature as well, so the block itself gets that much less. A
    // limit of 0 means the format sets none, and kMaxInflatedBlock bounds the growth instead.
    const std::size_t room =
        target.maxMetadataBlock != 0 ? target.maxMetadataBlock - kExifHeader.size() : kMaxInflatedBlock;
    if (PatchExifInPlace(&patched, width, height, resolution, makeThumbnail, room)) return patched;
  }
  return ReserialisedExif(source.exif, width, height, resolution, makeThumbnail);
}

// An empty result has two meanings: the packet failed, which is noted, or nothing was left in it,
// which is not.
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
    // A failed encode may have left part of a packet in the string.
    out.clear();
  }
  return out;
}

// What one block of the target cannot hold is left out, with a note. The sizes count the
// headers a JPEG segment gives each block, the largest of the formats with such a limit.
void FitBlocks(const FileFormat& target, SaveMetadata* blocks) {
  // The limit must not be 0 here, or the blocks would count as too large; CorrectedBlocks checks
  // that before calling.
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
  // Must follow the check of the main packet: if that was just dropped, the extension loses the
  // pointer that leads to it and goes as well.
  if (blocks->xmp.empty() && !blocks->extendedXmp.empty()) {
    blocks->extendedXmp.clear();
    AddNote("extended XMP dropped (its main packet is not kept)");
  }
  // Dropping the resources need not lose the IPTC: blocks->iptc is measured separately below, and
  // WriteJpegMetadataMarkers then writes it in a segment of its own.
  if (!blocks->photoshop.empty() && blocks->photoshop.size() + kPhotoshopHeader.size() > limit) {
    blocks->photoshop.clear();
    Drop("Photoshop", why);
  }
  // The Photoshop header, one 12-byte resource header and a padding byte.
  if (blocks->iptc.size() + kPhotoshopHeader.size() + 13 > limit) {
    blocks->iptc.clear();
    Drop("IPTC", why);
  }
}

}  // namespace

namespace {

// Takes from the source what both the target can hold and the user's choice allows, corrected to
// the saved size and resolution. The source is left unchanged, so it can serve another save.
SaveMetadata CorrectedBlocks(const PictureMetadata& source, const FileFormat& target, std::int32_t width,
                             std::int32_t height, float dpi, const MetadataChoice& choice,
                             const SavedPicture& picture) {
  SaveMetadata blocks;
  if (source.secondaryImages) AddNote("MPF secondary images dropped (they cannot follow a turn)");
  const MetadataKinds holds = target.metadata;
  // Comes before the keepMetadata test because the profile has its own choice: it can be kept
  // while the rest is left out.
  if (choice.keepIcc && (holds & kMetadataIcc) != 0) blocks.icc = source.icc;
  if (!choice.keepMetadata) return blocks;
  StoredResolution resolution;
  // A dpi of 0, a negative one, NaN or infinity gives no resolution to store; the default
  // StoredResolution then stands for that. So does a result whose numerator came out as 0.
  if (target.storedResolution != nullptr && dpi > 0 && std::isfinite(dpi)) resolution = target.storedResolution(dpi);
  if (resolution.numerator == 0) resolution = StoredResolution{};
  if (!source.exif.empty() && (holds & kMetadataExif) != 0)
    blocks.exif = CorrectedExif(source, target, width, height, resolution, picture);
  // Where extended XMP has no place, it goes with the main packet's pointer to it.
  const bool extended = (holds & kMetadataExtendedXmp) != 0;
  const bool dropExtension = !source.extendedXmp.empty() && !extended && (holds & kMetadataXmp) != 0;
  if (dropExtension) AddNote("extended XMP dropped (only a JPEG can hold it)");
  if (extended) blocks.extendedXmp = source.extendedXmp;
  // A packet that did not parse when read goes out as it was; CorrectedXmp would fail to decode it
  // again and drop it.
  if (!source.xmp.empty() && (holds & kMetadataXmp) != 0)
    blocks.xmp = source.xmpParsed ? CorrectedXmp(source.xmp, width, height, resolution, dropExtension) : source.xmp;
  if ((holds & kMetadataIptc) != 0) blocks.iptc = source.iptc;
  // Needs blocks.iptc set by the line above, since the two are merged here.
  if ((holds & kMetadataPhotoshop) != 0 && !source.photoshop.empty())
    blocks.photoshop = ResourcesWithIptc(source.photoshop, blocks.iptc);
  // Measured last, because the corrections and the merge can change the sizes. The ICC profile is
  // not measured.
  if (target.maxMetadataBlock != 0) FitBlocks(target, &blocks);
  return blocks;
}

}  // namespace

// Running out of memory costs the metadata, the profile included, but does not stop the save: the
// caller gets an empty set. Other failures of a single block are dealt with further down, where
// the remaining blocks survive.
SaveMetadata PrepareSaveMetadata(const PictureMetadata& source, ImageFileType target, std::int32_t width,
                                 std::int32_t height, float dpi, const MetadataChoice& choice,
                                 const SavedPicture& picture) {
  try {
    return CorrectedBlocks(source, FormatOf(target), width, height, dpi, choice, picture);
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}
