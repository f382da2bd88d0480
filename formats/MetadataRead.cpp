// Finding the metadata blocks in the files. Every length a file declares is checked against the
// bytes really there before anything is allocated for it, so a small file declaring a huge block
// costs nothing; then each block is parsed once, and one that does not parse is dropped.

#include <cstring>
#include <new>
#include <string_view>

#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/PhotoshopResources.h"
#include "platform/Diagnostics.h"

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// The size is compared first, so memcmp does not read past a short payload.
bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// The ICC profile from its APP2 chunks, when they are all there, numbered 1..count.
struct IccChunks {
  // Slot i holds chunk i + 1; an empty slot is a chunk not seen yet.
  std::vector<Bytes> parts;
  // Once set it stays set, and WalkJpegSegments then discards the whole profile.
  bool broken = false;

  bool numberedZero = false;

  // Chunks may arrive in any order. Chunk 2 of 3 sizes the list to 3 and fills slot 1, chunk 1 of
  // 3 fills slot 0, and the profile is complete once slot 2 is filled.
  void Add(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
      broken = true;
      return;
    }
    const unsigned sequence = data[0], count = data[1];
    // Some writers number a profile of one chunk 0 (of 0 or 1); whole, it is kept.
    if (sequence == 0 && count <= 1 && parts.empty()) {
      parts.emplace_back(data + 2, data + size);
      numberedZero = true;
      return;
    }
    // The chunk numbered 0 was taken as the whole profile, so a further one contradicts it.
    if (numberedZero) {
      broken = true;
      return;
    }
    if (parts.empty()) parts.resize(count);
    // Refuses a count that differs from the first chunk's, a number outside 1..count and a chunk
    // that came twice. The range is tested before the slot is looked up.
    if (count == 0 || count != parts.size() || sequence == 0 || sequence > count || !parts[sequence - 1].empty()) {
      broken = true;
      return;
    }
    parts[sequence - 1].assign(data + 2, data + size);
  }
  // Joins the chunks by number, not by arrival. One missing chunk makes the result empty, as a
  // partial profile is of no use.
  Bytes Profile() const {
    Bytes profile;
    for (const Bytes& part : parts) {
      if (part.empty()) return {};
      profile.insert(profile.end(), part.begin(), part.end());
    }
    return profile;
  }
};


}  // namespace

// Tests the blocks one by one, so a damaged one does not take the others with it. EXIF, IPTC and
// ICC are cleared on failure, while XMP stays and is marked as not parsed. It also takes the
// orientation out of the EXIF block, which AttachMetadata later uses to turn the picture.
void ValidateMetadataBlocks(PictureMetadata* metadata) {
  std::string why;
  if (!metadata->exif.empty()) {
    int orientation = 1;
    const bool ok = Guarded(
        [&] {
          Exiv2::ExifData exif;
          Exiv2::ExifParser::decode(exif, metadata->exif.data(), static_cast<std::uint32_t>(metadata->exif.size()));
          // A block that decodes without a single tag counts as damaged.
          if (exif.empty()) return false;
          auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
          if (it != exif.end() && it->count() > 0) orientation = static_cast<int>(it->toLong());
          return true;
        },
        &why);
    if (ok) {
      // A value outside the eight defined ones, such as 0 or 9, leaves metadata->orientation as it
      // was.
      if (orientation >= 1 && orientation <= 8) metadata->orientation = orientation;
    } else {
      metadata->exif.clear();
      Drop("EXIF", why);
    }
  }
  // Cleared between blocks, so the reason for one does not show up in the note of the next.
  why.clear();
  // A packet the library cannot parse may still be one other programs read: it goes out
  // unchanged rather than not at all.
  if (!metadata->xmp.empty() &&
      !Guarded([&] { Exiv2::XmpData xmp; return Exiv2::XmpParser::decode(xmp, metadata->xmp) == 0; }, &why)) {
    metadata->xmpParsed = false;
    AddNote("XMP block kept unchanged (" + why + ")");
  }
  why.clear();
  if (!metadata->iptc.empty() && !Guarded(
                                     [&] {
                                       Exiv2::IptcData iptc;
                                       return Exiv2::IptcParser::decode(iptc, metadata->iptc.data(),
                                                                        static_cast<std::uint32_t>(metadata->iptc.size())) == 0 &&
                                              !iptc.empty();
                                     },
                                     &why)) {
    metadata->iptc.clear();
    Drop("IPTC", why);
  }
  if (!metadata->icc.empty() && !LooksLikeIccProfile(metadata->icc)) {
    metadata->icc.clear();
    Drop("ICC", "not an ICC profile");
  }
}

// The length test comes first and covers both reads after it: 132 bytes hold the 128-byte header
// and the tag count. The size the profile declares must equal the bytes present, so a cut or
// padded profile is refused.
bool LooksLikeIccProfile(const std::vector<std::uint8_t>& profile) {
  return profile.size() >= 132 && BigEndian32(profile.data()) == profile.size() &&
         std::memcmp(profile.data() + 36, "acsp", 4) == 0;
}

namespace {

// Steps from segment to segment up to the scans or the first damage, and keeps what was found
// until then. For EXIF, main XMP and Photoshop the first block wins; extended XMP pieces and ICC
// chunks are collected.
PictureMetadata WalkJpegSegments(const std::uint8_t* data, std::size_t size) {
  PictureMetadata metadata;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return metadata;
  IccChunks icc;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) break;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // TEM and the restart markers stand alone, with no length field to read.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the scans: no metadata past here
    const std::size_t length = BigEndian16(data + at + 2);
    // The length counts its own two bytes. With size 100 and at 20 it may be at most 78: the
    // payload is then 76 bytes from 24 on, ending exactly at 100. The loop condition keeps the
    // subtraction from wrapping.
    if (length < 2 || length > size - at - 2) break;
    const std::uint8_t* payload = data + at + 4;
    const std::size_t payloadSize = length - 2;
    if (marker == 0xE1 && StartsWith(payload, payloadSize, kExifHeader) && metadata.exif.empty()) {
      metadata.exif.assign(payload + kExifHeader.size(), payload + payloadSize);
    } else if (marker == 0xE1 && StartsWith(payload, payloadSize, kXmpHeader) && metadata.xmp.empty()) {
      metadata.xmp.assign(reinterpret_cast<const char*>(payload) + kXmpHeader.size(), payloadSize - kXmpHeader.size());
    } else if (marker == 0xE1 && StartsWith(payload, payloadSize, kExtendedXmpHeader)) {
      metadata.extendedXmp.emplace_back(payload + kExtendedXmpHeader.size(), payload + payloadSize);
    } else if (marker == 0xED && StartsWith(payload, payloadSize, kPhotoshopHeader) && metadata.photoshop.empty()) {
      metadata.photoshop.assign(payload + kPhotoshopHeader.size(), payload + payloadSize);
      // The IPTC is lifted out as a block of its own, for targets that hold IPTC but no Photoshop
      // resources.
      metadata.iptc = IptcFromResources(metadata.photoshop.data(), metadata.photoshop.size());
    } else if (marker == 0xE2 && StartsWith(payload, payloadSize, kMpfHeader)) {
      metadata.secondaryImages = true;
    } else if (marker == 0xE2 && StartsWith(payload, payloadSize, kIccHeader)) {
      icc.Add(payload + kIccHeader.size(), payloadSize - kIccHeader.size());
    }
    at += 2 + length;
  }
  // Judged after the walk, since chunks may be spread over the segments in any order.
  if (!icc.parts.empty()) {
    metadata.icc = icc.broken ? Bytes{} : icc.Profile();
    if (metadata.icc.empty()) {
      Drop("ICC", "chunks missing or out of order");
    } else if (icc.numberedZero) {
      if (LooksLikeIccProfile(metadata.icc))
        AddNote("ICC profile kept although its chunk is numbered 0");
      else
        Drop("ICC", "a chunk numbered 0 that is no whole profile");
    }
  }
  // The bytes are the file's own, which lets CorrectedExif patch them in place instead of
  // re-encoding them.
  metadata.exifVerbatim = !metadata.exif.empty();
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

}  // namespace

// Running out of memory yields an empty set and a note instead of an exception.
PictureMetadata ReadJpegMetadata(std::span<const std::uint8_t> bytes) {
  try {
    return WalkJpegSegments(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}
