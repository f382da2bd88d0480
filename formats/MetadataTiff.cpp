#include "formats/detail/MetadataTiff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <exiv2/exif.hpp>

#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "platform/Diagnostics.h"

namespace {

// Tags the writer sets from its own table, and pointers and blocks handled here or by libtiff.
constexpr std::uint16_t kWriterTags[] = {256, 257, 258, 259, 262, 266, 273, 274, 277, 278, 279, 282,
                                         283, 284, 296, 305, 0x02BC, 0x83BB, 0x8649, 0x8769, 0x8825, 0x8773,
                                         0xA005, 0x014A};

bool IsWriterTag(std::uint16_t tag) {
  return IsImageStructureTag(tag) || std::find(std::begin(kWriterTags), std::end(kWriterTags), tag) != std::end(kWriterTags);
}

// Value `i` of a real-valued tag. Unsigned rationals are read as such: exiv2's common rational
// is signed and would turn 4294967295/1 negative.
double RealValue(const Exiv2::Exifdatum& datum, long i) {
  if (const auto* value = dynamic_cast<const Exiv2::URationalValue*>(&datum.value())) {
    const Exiv2::URational r = value->value_.at(static_cast<std::size_t>(i));
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
  }
  if (datum.typeId() == Exiv2::signedRational) {
    const Exiv2::Rational r = datum.toRational(i);
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
  }
  return static_cast<double>(datum.toFloat(i));
}

// The values of one tag in the layout libtiff's setter for it takes.
std::vector<std::uint8_t> PackValues(const Exiv2::Exifdatum& datum, TIFFDataType type, int elementSize,
                                     long count) {
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(count) * static_cast<std::size_t>(elementSize));
  for (long i = 0; i < count; ++i) {
    std::uint8_t* at = packed.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(elementSize);
    if (type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE) {
      const double exact = RealValue(datum, i);
      if (elementSize == 4) {
        const float narrow = static_cast<float>(exact);
        std::memcpy(at, &narrow, 4);
      } else {
        std::memcpy(at, &exact, 8);
      }
    } else {
      const long value = datum.toLong(i);
      if (elementSize == 1) *at = static_cast<std::uint8_t>(value);
      if (elementSize == 2) {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(at, &v, 2);
      }
      if (elementSize == 4) {
        const auto v = static_cast<std::uint32_t>(value);
        std::memcpy(at, &v, 4);
      }
      if (elementSize == 8) {
        const auto v = static_cast<std::uint64_t>(value);
        std::memcpy(at, &v, 8);
      }
    }
  }
  return packed;
}

// Sets one tag through libtiff's field description of it; tags libtiff does not know, or
// values that do not fit its description, are left out.
void SetTag(TIFF* tif, const Exiv2::Exifdatum& datum) {
  const TIFFField* field = TIFFFindField(tif, datum.tag(), TIFF_ANY);
  if (field == nullptr || TIFFFieldIsAnonymous(field) || datum.count() == 0) return;
  const TIFFDataType type = TIFFFieldDataType(field);
  if (type == TIFF_ASCII) {
    const std::string text = datum.toString();
    TIFFSetField(tif, datum.tag(), text.c_str());
    return;
  }
  const int elementSize = TIFFFieldSetGetSize(field);
  if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8) return;
  const long count = datum.count();
  const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
  // libtiff fails (and leaks what it had set up) on a negative value for an unsigned rational.
  if (type == TIFF_RATIONAL) {
    for (long i = 0; i < count; ++i)
      if (RealValue(datum, i) < 0) return;
  }
  const std::vector<std::uint8_t> packed = PackValues(datum, type, elementSize, count);
  if (TIFFFieldPassCount(field)) {
    if (TIFFFieldSetGetCountSize(field) == 4)
      TIFFSetField(tif, datum.tag(), static_cast<std::uint32_t>(count), packed.data());
    else if (count <= 0xFFFF)
      TIFFSetField(tif, datum.tag(), static_cast<int>(count), packed.data());
    return;
  }
  const int expected = TIFFFieldWriteCount(field);
  if (expected > 1) {
    if (count >= expected) TIFFSetField(tif, datum.tag(), packed.data());
    return;
  }
  if (real) {
    TIFFSetField(tif, datum.tag(), RealValue(datum, 0));
  } else if (elementSize <= 2) {
    TIFFSetField(tif, datum.tag(), static_cast<int>(datum.toLong(0)));
  } else if (elementSize == 4) {
    TIFFSetField(tif, datum.tag(), static_cast<std::uint32_t>(datum.toLong(0)));
  }
}

// The descriptive tags of the first directory (Make, Model, DateTime, Artist, Copyright,
// ImageDescription ...) are text. Its numeric tags describe the page and the pixels, and
// libtiff sets several of them through special forms of its own; they are not copied.
bool IsTextTag(TIFF* tif, std::uint16_t tag) {
  const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
  return field != nullptr && TIFFFieldDataType(field) == TIFF_ASCII;
}

bool DecodeExif(const SaveMetadata* blocks, Exiv2::ExifData* exif) {
  if (blocks == nullptr || blocks->exif.empty()) return false;
  std::string why;
  return Guarded(
      [&] {
        Exiv2::ExifParser::decode(*exif, blocks->exif.data(), static_cast<std::uint32_t>(blocks->exif.size()));
        return true;
      },
      &why);
}

// Writes the tags of one group as a custom directory; its offset, or 0 when it has none.
bool WriteGroup(TIFF* tif, const Exiv2::ExifData& exif, const char* group, int (*create)(TIFF*),
                std::uint64_t* offset) {
  *offset = 0;
  const bool any = std::any_of(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& d) { return d.groupName() == group; });
  if (!any) return true;
  // Creating a custom directory drops the values of the one before without freeing them.
  TIFFFreeDirectory(tif);
  if (create(tif) != 0) return false;
  std::string why;
  Guarded(
      [&] {
        for (const Exiv2::Exifdatum& datum : exif)
          if (datum.groupName() == group && !IsWriterTag(datum.tag())) SetTag(tif, datum);
        return true;
      },
      &why);
  return TIFFWriteCustomDirectory(tif, offset) == 1;
}

}  // namespace

bool WriteTiffMetadataDirectories(TIFF* tif, const SaveMetadata* blocks, TiffMetadataDirectories* written) {
  *written = TiffMetadataDirectories{};
  Exiv2::ExifData exif;
  if (!DecodeExif(blocks, &exif)) return true;
  std::uint64_t offset = 0;
  if (WriteGroup(tif, exif, "Photo", TIFFCreateEXIFDirectory, &offset))
    written->exif = offset;
  else
    AddNote("EXIF block dropped (not writable as a TIFF directory)");
  if (WriteGroup(tif, exif, "GPSInfo", TIFFCreateGPSDirectory, &offset))
    written->gps = offset;
  else
    AddNote("EXIF block dropped (its GPS directory is not writable)");
  // Back to an image directory, which would not free the custom one's values either. A
  // directory that failed left at most unreferenced bytes behind.
  TIFFFreeDirectory(tif);
  return TIFFCreateDirectory(tif) == 0;
}

bool SetTiffMetadataTags(TIFF* tif, const SaveMetadata* blocks, const TiffMetadataDirectories& written) {
  if (blocks == nullptr) return true;
  // A tag libtiff refuses leaves the file without it; the picture is saved all the same.
  if (written.exif != 0) TIFFSetField(tif, TIFFTAG_EXIFIFD, written.exif);
  if (written.gps != 0) TIFFSetField(tif, TIFFTAG_GPSIFD, written.gps);
  if (!blocks->xmp.empty() &&
      TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(blocks->xmp.size()), blocks->xmp.data()) != 1)
    AddNote("XMP block dropped (not writable as a TIFF tag)");
  if (!blocks->iptc.empty()) {
    // Some libtiff versions declare the tag LONG: then its bytes go padded to whole words.
    const TIFFField* field = TIFFFindField(tif, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
    const bool words = field != nullptr && TIFFFieldDataType(field) == TIFF_LONG;
    std::vector<std::uint8_t> padded(blocks->iptc);
    if (words) padded.resize((padded.size() + 3) / 4 * 4, 0);
    const auto count = static_cast<std::uint32_t>(words ? padded.size() / 4 : padded.size());
    if (TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, count, padded.data()) != 1)
      AddNote("IPTC block dropped (not writable as a TIFF tag)");
  }
  if (!blocks->icc.empty() &&
      TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(blocks->icc.size()), blocks->icc.data()) != 1)
    AddNote("ICC block dropped (not writable as a TIFF tag)");
  Exiv2::ExifData exif;
  if (DecodeExif(blocks, &exif)) {
    std::string why;
    Guarded(
        [&] {
          for (const Exiv2::Exifdatum& datum : exif)
            if (datum.groupName() == "Image" && !IsWriterTag(datum.tag()) && IsTextTag(tif, datum.tag()))
              SetTag(tif, datum);
          return true;
        },
        &why);
  }
  return true;
}
