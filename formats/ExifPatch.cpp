/*
 * Sets the orientation, pixel size, resolution and thumbnail in an EXIF block to match a picture.
 * PatchExifInPlace works on a copy and hands it over only after the numbers were set, so a false
 * return leaves the caller's block untouched. Numbers are overwritten where they lie and no entry
 * is added or moved, which keeps the layout read at the start valid for the copy. The thumbnail
 * comes last because replacing it changes the block's length; when that is not possible it is
 * unlinked with a note, and the patch still succeeds.
 */
#include "formats/detail/ExifPatch.h"

#include <optional>

#include "formats/detail/ExifLayout.h"
#include "platform/Diagnostics.h"

namespace {

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kXResolution = 0x011A, kYResolution = 0x011B, kResolutionUnit = 0x0128;
constexpr std::uint16_t kPixelXDimension = 0xA002, kPixelYDimension = 0xA003;
constexpr std::uint16_t kThumbnailOffset = 0x0201, kThumbnailLength = 0x0202;

using Bytes = std::vector<std::uint8_t>;

// A SHORT or LONG value set where it lies; false when the value does not fit the entry's type.
bool SetNumber(Bytes* exif, const ExifLayout& layout, const ExifEntry* entry, std::uint32_t value) {
  // A missing or empty entry counts as success: it holds no value that could be wrong, and none is
  // added.
  if (entry == nullptr || entry->count == 0) return true;
  if (entry->type == 3 || entry->type == 8) {
    // A signed SHORT holds half the range: a width of 40000 fits type 3 but not type 8, and then
    // the whole patch is refused.
    if (value > (entry->type == 3 ? 0xFFFFu : 0x7FFFu)) return false;
    WriteExifWord(exif, layout, entry->valueAt, 2, value);
    return true;
  }
  if (entry->type == 4 || (entry->type == 9 && value <= 0x7FFFFFFFu)) {
    WriteExifWord(exif, layout, entry->valueAt, 4, value);
    return true;
  }
  return false;
}

bool SetRational(Bytes* exif, const ExifLayout& layout, const ExifEntry* entry, StoredResolution value) {
  if (entry == nullptr) return true;
  // A resolution stored as another type has no room for two 32-bit numbers, so it cannot be set in
  // place.
  if (entry->type != 5 || entry->count == 0) return false;
  WriteExifWord(exif, layout, entry->valueAt, 4, static_cast<std::uint32_t>(value.numerator));
  WriteExifWord(exif, layout, entry->valueAt + 4, 4, static_cast<std::uint32_t>(value.denominator));
  return true;
}

void UnlinkIfd1(Bytes* exif, const ExifLayout& layout, const char* why) {
  // A next-directory link of 0 ends the chain, so readers no longer find the thumbnail. Its
  // directory and bytes stay in the block.
  WriteExifWord(exif, layout, layout.ifd0NextAt, 4, 0);
  AddNote(std::string("EXIF thumbnail dropped (") + why + ")");
}

// The old thumbnail cut off the end of the block and the new one put there.
void ReplaceThumbnail(Bytes* exif, const ExifLayout& layout, const ThumbnailMaker& makeThumbnail,
                      std::size_t maxSize) {
  const ExifEntry* offset = FindExifEntry(layout.ifd1, kThumbnailOffset);
  const ExifEntry* length = FindExifEntry(layout.ifd1, kThumbnailLength);
  if (offset == nullptr || length == nullptr) {
    UnlinkIfd1(exif, layout, "not a JPEG thumbnail");
    return;
  }
  const std::size_t at = ExifEntryNumber(*exif, layout, *offset);
  const std::size_t size = ExifEntryNumber(*exif, layout, *length);
  // Data may pad the block to an even length after the thumbnail.
  const bool last = at >= 8 && at <= exif->size() && size <= exif->size() - at && exif->size() - (at + size) <= 1;
  // Cutting the block at `at` would take along whatever follows the thumbnail. With 2000 bytes at
  // offset 3000, a block of 5000 or 5001 bytes passes and one of 5002 does not.
  if (!last) {
    UnlinkIfd1(exif, layout, "it is not the last data of the EXIF block");
    return;
  }
  const Bytes thumbnail = makeThumbnail();
  // The length entry must be a LONG, because four bytes are written to it below.
  if (thumbnail.empty() || at + thumbnail.size() > maxSize || length->type != 4) {
    UnlinkIfd1(exif, layout, thumbnail.empty() ? "it could not be made" : "no room for a new one");
    return;
  }
  // The new thumbnail starts where the old one did, so the offset entry stays right and only the
  // length is rewritten.
  exif->resize(at);
  exif->insert(exif->end(), thumbnail.begin(), thumbnail.end());
  WriteExifWord(exif, layout, length->valueAt, 4, static_cast<std::uint32_t>(thumbnail.size()));
}

}  // namespace

bool PatchExifInPlace(Bytes* exif, std::int32_t width, std::int32_t height, StoredResolution resolution,
                      const ThumbnailMaker& makeThumbnail, std::size_t maxSize) {
  const std::optional<ExifLayout> layout = ReadExifLayout(*exif);
  if (!layout || exif->size() > maxSize) return false;
  Bytes patched = *exif;
  // Orientation 1 means that the rows are stored upright, so a reader does not turn the picture.
  // Each later step runs only while `ok` holds.
  bool ok = SetNumber(&patched, *layout, FindExifEntry(layout->ifd0, kOrientation), 1);
  ok = ok && SetNumber(&patched, *layout, FindExifEntry(layout->exif, kPixelXDimension), static_cast<std::uint32_t>(width));
  ok = ok && SetNumber(&patched, *layout, FindExifEntry(layout->exif, kPixelYDimension), static_cast<std::uint32_t>(height));
  // The resolution is written with unit 2, the inch, so `resolution` has to be in dots per inch.
  if (resolution.numerator > 0) {
    ok = ok && SetRational(&patched, *layout, FindExifEntry(layout->ifd0, kXResolution), resolution);
    ok = ok && SetRational(&patched, *layout, FindExifEntry(layout->ifd0, kYResolution), resolution);
    ok = ok && SetNumber(&patched, *layout, FindExifEntry(layout->ifd0, kResolutionUnit), 2);
  } else if (FindExifEntry(layout->ifd0, kXResolution) != nullptr) {
    // The writer stores no resolution: the values stay, as an aspect ratio without a unit.
    ok = ok && SetNumber(&patched, *layout, FindExifEntry(layout->ifd0, kResolutionUnit), 1);
  }
  if (!ok) return false;
  // With the link set, an empty `ifd1` means that the directory was refused, had no usable entry
  // or was the first directory again.
  if (ReadExifWord(patched, *layout, layout->ifd0NextAt, 4) != 0) {
    if (layout->ifd1.empty())
      UnlinkIfd1(&patched, *layout, "damaged");
    else
      ReplaceThumbnail(&patched, *layout, makeThumbnail, maxSize);
  }
  *exif = std::move(patched);
  return true;
}
