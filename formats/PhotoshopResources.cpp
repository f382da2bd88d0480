/*
 * Finds the IPTC block in a run of Photoshop image resources, and rebuilds the run around a new
 * one. Both jobs share one walk, which hands whole records to a callback and stops quietly at the
 * first that is cut short or lacks the 8BIM mark. The rebuild copies other records byte for byte;
 * whatever follows the stopping point is not carried over.
 */
#include "formats/detail/PhotoshopResources.h"

#include <cstring>
#include <functional>

#include "formats/detail/MetadataBlocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kIptcResource = 0x0404;
constexpr std::uint32_t kIptcDigest = 0x0425;

struct Resource {
  std::uint32_t id;
  std::size_t begin, dataAt, length, end;  // the record's bytes, its data within them
};

// Calls `visit` for each whole record, in order.
void ForEachResource(const std::uint8_t* data, std::size_t size, const std::function<void(const Resource&)>& visit) {
  std::size_t at = 0;
  while (at + 12 <= size && std::memcmp(data + at, "8BIM", 4) == 0) {
    const std::uint32_t id = (std::uint32_t{data[at + 4]} << 8) | data[at + 5];
    // The length byte counts towards the padding: an empty name takes 2 bytes, a 4-letter one 6.
    std::size_t name = 1 + std::size_t{data[at + 6]};  // Pascal string, padded to even
    if (name % 2 != 0) ++name;
    const std::size_t lengthAt = at + 6 + name;
    if (lengthAt + 4 > size) break;
    const std::size_t length = BigEndian32(data + lengthAt);
    const std::size_t dataAt = lengthAt + 4;
    // Compared with what is left, not added to dataAt, so a huge length cannot wrap round.
    if (length > size - dataAt) break;
    const std::size_t end = std::min(size, dataAt + length + (length % 2));
    visit(Resource{id, at, dataAt, length, end});
    at = end;
  }
}

void PutIptcResource(Bytes* out, const Bytes& iptc) {
  const Bytes head{'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  out->insert(out->end(), head.begin(), head.end());
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>((iptc.size() >> shift) & 0xFF));
  out->insert(out->end(), iptc.begin(), iptc.end());
  if (iptc.size() % 2 != 0) out->push_back(0);
}

}  // namespace

Bytes IptcFromResources(const std::uint8_t* data, std::size_t size) {
  Bytes iptc;
  bool found = false;
  ForEachResource(data, size, [&](const Resource& r) {
    if (r.id == kIptcResource && !found) {
      iptc.assign(data + r.dataAt, data + r.dataAt + r.length);
      found = true;
    }
  });
  return iptc;
}

Bytes ResourcesWithIptc(const Bytes& resources, const Bytes& iptc) {
  const bool unchanged = IptcFromResources(resources.data(), resources.size()) == iptc;
  Bytes out;
  bool placed = false;
  ForEachResource(resources.data(), resources.size(), [&](const Resource& r) {
    // The digest belongs to the old IPTC block, so it stays only while that block is the same.
    if (r.id == kIptcDigest && !unchanged) return;
    if (r.id == kIptcResource) {
      if (!placed && !iptc.empty()) PutIptcResource(&out, iptc);
      // Set even when nothing is written: the first IPTC record gives the place, and later
      // duplicates drop out.
      placed = true;
      return;
    }
    out.insert(out.end(), resources.begin() + static_cast<std::ptrdiff_t>(r.begin),
               resources.begin() + static_cast<std::ptrdiff_t>(r.end));
  });
  if (!placed && !iptc.empty()) PutIptcResource(&out, iptc);
  return out;
}
