#include "formats/detail/JpegScans.h"

namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// Markers that stand alone, without a length: the start of the image, restarts, TEM.
bool HasNoLength(std::uint8_t marker) { return marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The offset of the next marker in entropy-coded data from `at` on: 0xFF 0x00 is a coded
// 0xFF and a restart marker belongs to the scan.
std::size_t SkipEntropyData(std::span<const std::uint8_t> bytes, std::size_t at) {
  while (at + 1 < bytes.size()) {
    if (bytes[at] == 0xFF) {
      const std::uint8_t next = bytes[at + 1];
      if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return at;
      at += next == 0xFF ? 1 : 2;
      continue;
    }
    ++at;
  }
  return bytes.size();
}

}  // namespace

std::size_t CountJpegScans(std::span<const std::uint8_t> bytes) {
  std::size_t scans = 0;
  std::size_t at = 0;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) {  // not where a marker must be: let the decoder say what is wrong
      ++at;
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == kEndOfImage) break;
    if (HasNoLength(marker)) continue;
    if (at + 1 >= bytes.size()) break;
    const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
    at += length;
    if (marker == kStartOfScan) {
      ++scans;
      at = SkipEntropyData(bytes, at);
    }
  }
  return scans;
}
