#pragma once
// The scans of a JPEG counted from its markers, without decoding any of them: each scan costs a
// pass over every block of the picture, so a file of many tiny scans is refused before the
// decoder spends minutes on it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// More scans than any real picture has: a progressive file has about ten, a file made by hand
// with one per coefficient and colour a few hundred.
inline constexpr std::size_t kMaxJpegScans = 500;

// The start-of-scan markers before the end of the image (or of the bytes).
std::size_t CountJpegScans(std::span<const std::uint8_t> bytes);

// Where the restart intervals of a single-scan file lie: the file is one baseline or extended
// Huffman frame (SOF0 or SOF1) with one scan, whose entropy-coded data is cut by restart markers
// numbered in sequence and ends with the end-of-image marker.
struct JpegRestartLayout {
  std::size_t frameHeight = 0;  // the offset of the frame header's two bytes of picture height
  std::size_t dataEnd = 0;      // the offset of the end-of-image marker
  // The first byte of each interval's data: [0] just after the scan header, every later one
  // just after the restart marker that ends the interval before.
  std::vector<std::size_t> intervals;
};
// Nothing when the file is not laid out so (several scans, another frame type, a restart marker
// out of sequence, data after the scan, no end-of-image marker).
std::optional<JpegRestartLayout> FindJpegRestarts(std::span<const std::uint8_t> bytes);
