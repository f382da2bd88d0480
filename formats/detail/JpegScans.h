#pragma once
// The scans of a JPEG counted from its markers, without decoding any of them: each scan costs a
// pass over every block of its components, so a file of many tiny scans is refused before the
// decoder spends more on it than on its picture.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// More scans than any real picture has: a progressive file has about ten, a file made by hand
// with one per coefficient and colour a few hundred.
inline constexpr std::size_t kMaxJpegScans = 500;

// What the scans of a file cost the decoder beside what its picture costs: every scan is a
// pass over every block of the components it holds, however little data it carries. A baseline
// file makes one pass over each block, the usual progressive file (ten scans) about five and a
// half; a file of many tiny scans makes hundreds.
struct JpegScanWork {
  std::size_t scans = 0;         // the start-of-scan markers before the end of the image
  std::uint64_t blocks = 0;       // the blocks of every component, from the frame header
  std::uint64_t blockPasses = 0;  // the blocks of every scan's components, summed over the scans
};
JpegScanWork MeasureJpegScans(std::span<const std::uint8_t> bytes);

// Passes over the picture's blocks a file may ask for: libjpeg's progressive files make 5.3
// a block, a baseline file one; eight leave room for finer bands, and a file of eight still
// decodes at about the rate of the usual progressive file. A small picture may make more, up
// to the cap on scans: its passes cost little whatever their number.
inline constexpr std::uint64_t kMaxJpegPassesPerBlock = 8;
inline constexpr std::uint64_t kFreeJpegBlockPasses = std::uint64_t{1} << 18;
inline bool JpegScansTooCostly(const JpegScanWork& work) {
  return work.scans > kMaxJpegScans ||
         (work.blockPasses > kFreeJpegBlockPasses && work.blockPasses > kMaxJpegPassesPerBlock * work.blocks);
}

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
