/*
 * Edits decoded EXIF and XMP in place so that they describe the picture being saved and not the
 * file it came from. RemoveImageStructureTags serves the reading side, where a TIFF directory
 * mixes storage tags with descriptive ones. CorrectExif and CorrectXmp serve the saving side and
 * take the same size and resolution, so the two blocks agree. Size and orientation are changed
 * only where the source had them, and an unknown resolution is erased.
 */
#include "formats/detail/MetadataTags.h"

#include <algorithm>
#include <string>

namespace {

// IFD0 tags of the file's own storage, written by each writer for itself.
constexpr std::uint16_t kStructureTags[] = {
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x010A, 0x0111, 0x0115, 0x0116, 0x0117,
    0x011C, 0x0118, 0x0119, 0x0122, 0x0123, 0x013D, 0x0140, 0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x0152,
    0x0153, 0x0154, 0x0155, 0x015B, 0x0200, 0x0201, 0x0202, 0x0211, 0x0212, 0x0213, 0x0214, 0x02BC, 0x83BB,
    0x8649, 0x8773, 0x935C, 0x00FE};

// Metadata can hold a key more than once and findKey gives one match, so the search is repeated
// until none is left. It starts afresh each time because erasing invalidates iterators.
template <typename Data, typename Key>
void EraseKey(Data& data, const Key& key) {
  auto it = data.findKey(key);
  while (it != data.end()) {
    data.erase(it);
    it = data.findKey(key);
  }
}

// Adds nothing: a tag the source lacked stays absent.
void SetIfPresent(Exiv2::ExifData& exif, const char* key, std::uint32_t value) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it != exif.end()) {
    // A short or long as the source had it; a long when the value does not fit a short.
    if (it->typeId() == Exiv2::unsignedShort && value <= 0xFFFF)
      *it = static_cast<std::uint16_t>(value);
    else
      *it = value;
  }
}

void SetIfPresent(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
  auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it != xmp.end()) it->setValue(value);
}

}  // namespace

bool IsImageStructureTag(std::uint16_t tag) {
  return std::find(std::begin(kStructureTags), std::end(kStructureTags), tag) != std::end(kStructureTags);
}

void RemoveImageStructureTags(Exiv2::ExifData& exif) {
  for (auto it = exif.begin(); it != exif.end();) {
    const std::string group = it->groupName();
    // The same number can mean something else in another group, so the table is applied to Image
    // alone.
    const bool structure = group == "Image" && IsImageStructureTag(it->tag());
    // Sub-images and their directories are not the picture the user sees.
    const bool otherImage = group.rfind("SubImage", 0) == 0 || (group.rfind("Image", 0) == 0 && group != "Image");
    // erase returns the element after the removed one; advancing again would skip a tag.
    it = structure || otherImage ? exif.erase(it) : std::next(it);
  }
}

void CorrectExif(Exiv2::ExifData& exif, std::int32_t width, std::int32_t height, StoredResolution resolution) {
  // The thumbnail shows the unturned picture.
  Exiv2::ExifThumb(exif).erase();
  // The pixels have already been turned, so a value kept from the source would make a viewer turn
  // them again.
  SetIfPresent(exif, "Exif.Image.Orientation", 1);
  SetIfPresent(exif, "Exif.Photo.PixelXDimension", static_cast<std::uint32_t>(width));
  SetIfPresent(exif, "Exif.Photo.PixelYDimension", static_cast<std::uint32_t>(height));
  if (resolution.numerator > 0) {
    const Exiv2::URational value(static_cast<std::uint32_t>(resolution.numerator),
                                 static_cast<std::uint32_t>(resolution.denominator));
    // Unlike SetIfPresent, indexing creates a missing tag, so EXIF gains a resolution even if the
    // source had none.
    exif["Exif.Image.XResolution"] = value;
    exif["Exif.Image.YResolution"] = value;
    // 2 means inches. The explicit type makes exiv2 store a short, as EXIF requires.
    exif["Exif.Image.ResolutionUnit"] = std::uint16_t{2};
  } else {
    // With no resolution to state, the source's old values would be wrong for the new file.
    EraseKey(exif, Exiv2::ExifKey("Exif.Image.XResolution"));
    EraseKey(exif, Exiv2::ExifKey("Exif.Image.YResolution"));
    EraseKey(exif, Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
  }
}

void CorrectXmp(Exiv2::XmpData& xmp, std::int32_t width, std::int32_t height, StoredResolution resolution) {
  SetIfPresent(xmp, "Xmp.tiff.Orientation", "1");
  SetIfPresent(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
  SetIfPresent(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
  SetIfPresent(xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
  SetIfPresent(xmp, "Xmp.tiff.ImageLength", std::to_string(height));
  if (resolution.numerator > 0) {
    // XMP writes a rational as text, for example 1499997/5000.
    const std::string value = std::to_string(resolution.numerator) + "/" + std::to_string(resolution.denominator);
    // Changed only where present, so XMP gains no resolution of its own, in contrast to EXIF.
    SetIfPresent(xmp, "Xmp.tiff.XResolution", value);
    SetIfPresent(xmp, "Xmp.tiff.YResolution", value);
    SetIfPresent(xmp, "Xmp.tiff.ResolutionUnit", "2");
  } else {
    EraseKey(xmp, Exiv2::XmpKey("Xmp.tiff.XResolution"));
    EraseKey(xmp, Exiv2::XmpKey("Xmp.tiff.YResolution"));
    EraseKey(xmp, Exiv2::XmpKey("Xmp.tiff.ResolutionUnit"));
  }
}
