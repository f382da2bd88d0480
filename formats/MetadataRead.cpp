// Finding the metadata blocks in the files. Every length a file declares is checked against the
// bytes really there before anything is allocated for it, so a small file declaring a huge block
// costs nothing; then each block is parsed once, and one that does not parse is dropped.

#include <cstring>
#include <new>
#include <string_view>

#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "platform/Diagnostics.h"

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// The IPTC records of a Photoshop image resource block (the APP13 payload after its name).
Bytes IptcFromResources(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at + 12 <= size && std::memcmp(data + at, "8BIM", 4) == 0) {
    const std::uint32_t id = BigEndian16(data + at + 4);
    std::size_t name = 1 + std::size_t{data[at + 6]};  // Pascal string, padded to even
    if (name % 2 != 0) ++name;
    const std::size_t lengthAt = at + 6 + name;
    if (lengthAt + 4 > size) break;
    const std::size_t length = BigEndian32(data + lengthAt);
    const std::size_t dataAt = lengthAt + 4;
    if (length > size - dataAt) break;
    if (id == 0x0404) return Bytes(data + dataAt, data + dataAt + length);
    at = dataAt + length + (length % 2);
  }
  return {};
}

// The ICC profile from its APP2 chunks, when they are all there, numbered 1..count.
struct IccChunks {
  std::vector<Bytes> parts;
  bool broken = false;

  void Add(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
      broken = true;
      return;
    }
    const unsigned sequence = data[0], count = data[1];
    if (parts.empty()) parts.resize(count);
    if (count == 0 || count != parts.size() || sequence == 0 || sequence > count || !parts[sequence - 1].empty()) {
      broken = true;
      return;
    }
    parts[sequence - 1].assign(data + 2, data + size);
  }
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

void ValidateMetadataBlocks(PictureMetadata* metadata) {
  std::string why;
  if (!metadata->exif.empty()) {
    int orientation = 1;
    const bool ok = Guarded(
        [&] {
          Exiv2::ExifData exif;
          Exiv2::ExifParser::decode(exif, metadata->exif.data(), static_cast<std::uint32_t>(metadata->exif.size()));
          if (exif.empty()) return false;
          auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
          if (it != exif.end() && it->count() > 0) orientation = static_cast<int>(it->toLong());
          return true;
        },
        &why);
    if (ok) {
      if (orientation >= 1 && orientation <= 8) metadata->orientation = orientation;
    } else {
      metadata->exif.clear();
      Drop("EXIF", why);
    }
  }
  why.clear();
  if (!metadata->xmp.empty() &&
      !Guarded([&] { Exiv2::XmpData xmp; return Exiv2::XmpParser::decode(xmp, metadata->xmp) == 0; }, &why)) {
    metadata->xmp.clear();
    Drop("XMP", why);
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

bool LooksLikeIccProfile(const std::vector<std::uint8_t>& profile) {
  return profile.size() >= 132 && BigEndian32(profile.data()) == profile.size() &&
         std::memcmp(profile.data() + 36, "acsp", 4) == 0;
}

namespace {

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
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the scans: no metadata past here
    const std::size_t length = BigEndian16(data + at + 2);
    if (length < 2 || length > size - at - 2) break;
    const std::uint8_t* payload = data + at + 4;
    const std::size_t payloadSize = length - 2;
    if (marker == 0xE1 && StartsWith(payload, payloadSize, kExifHeader) && metadata.exif.empty()) {
      metadata.exif.assign(payload + kExifHeader.size(), payload + payloadSize);
    } else if (marker == 0xE1 && StartsWith(payload, payloadSize, kXmpHeader) && metadata.xmp.empty()) {
      metadata.xmp.assign(reinterpret_cast<const char*>(payload) + kXmpHeader.size(), payloadSize - kXmpHeader.size());
    } else if (marker == 0xED && StartsWith(payload, payloadSize, kPhotoshopHeader) && metadata.iptc.empty()) {
      metadata.iptc = IptcFromResources(payload + kPhotoshopHeader.size(), payloadSize - kPhotoshopHeader.size());
    } else if (marker == 0xE2 && StartsWith(payload, payloadSize, kIccHeader)) {
      icc.Add(payload + kIccHeader.size(), payloadSize - kIccHeader.size());
    }
    at += 2 + length;
  }
  if (!icc.parts.empty()) {
    metadata.icc = icc.broken ? Bytes{} : icc.Profile();
    if (metadata.icc.empty()) Drop("ICC", "chunks missing or out of order");
  }
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

}  // namespace

PictureMetadata ReadJpegMetadata(std::span<const std::uint8_t> bytes) {
  try {
    return WalkJpegSegments(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}
