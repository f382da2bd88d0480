#include "formats/detail/JpegScans.h"

#include <algorithm>
#include <cstring>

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

namespace {

// A frame's components: their identifiers and blocks.
struct FrameComponents {
  int count = 0;
  std::uint8_t id[4] = {};
  std::uint64_t blocks[4] = {};
};

// The components of a frame header's segment `segment` (after the marker and length).
FrameComponents ReadFrame(std::span<const std::uint8_t> segment) {
  FrameComponents frame;
  if (segment.size() < 6) return frame;
  const std::uint64_t height = (std::uint64_t{segment[1]} << 8) | segment[2];
  const std::uint64_t width = (std::uint64_t{segment[3]} << 8) | segment[4];
  const int count = segment[5];
  if (count < 1 || count > 4 || segment.size() < 6 + 3 * static_cast<std::size_t>(count)) return frame;
  int maxH = 1, maxV = 1;
  for (int c = 0; c < count; ++c) {
    maxH = std::max(maxH, segment[7 + 3 * c] >> 4);
    maxV = std::max(maxV, segment[7 + 3 * c] & 15);
  }
  for (int c = 0; c < count; ++c) {
    const std::uint64_t h = std::max(1, segment[7 + 3 * c] >> 4), v = std::max(1, segment[7 + 3 * c] & 15);
    const std::uint64_t columns = (width * h + static_cast<std::uint64_t>(maxH) * 8 - 1) / (static_cast<std::uint64_t>(maxH) * 8);
    const std::uint64_t rows = (height * v + static_cast<std::uint64_t>(maxV) * 8 - 1) / (static_cast<std::uint64_t>(maxV) * 8);
    frame.id[c] = segment[6 + 3 * c];
    frame.blocks[c] = columns * rows;
  }
  frame.count = count;
  return frame;
}

// The blocks of the components a scan header's segment names.
std::uint64_t ScanBlocks(std::span<const std::uint8_t> segment, const FrameComponents& frame) {
  if (segment.empty()) return 0;
  std::uint64_t blocks = 0;
  const std::size_t count = segment[0];
  for (std::size_t i = 0; i < count && 1 + 2 * i < segment.size(); ++i)
    for (int c = 0; c < frame.count; ++c)
      if (frame.id[c] == segment[1 + 2 * i]) blocks += frame.blocks[c];
  return blocks;
}

}  // namespace

JpegScanWork MeasureJpegScans(std::span<const std::uint8_t> bytes) {
  JpegScanWork work;
  FrameComponents frame;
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
    const std::span<const std::uint8_t> segment =
        bytes.subspan(std::min(at + 2, bytes.size()), std::min(length < 2 ? 0 : length - 2, bytes.size() - std::min(at + 2, bytes.size())));
    const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame && frame.count == 0) {
      frame = ReadFrame(segment);
      for (int c = 0; c < frame.count; ++c) work.blocks += frame.blocks[c];
    }
    at += length;
    if (marker == kStartOfScan) {
      ++work.scans;
      work.blockPasses += ScanBlocks(segment, frame);
      at = SkipEntropyData(bytes, at);
    }
  }
  return work;
}

std::optional<JpegRestartLayout> FindJpegRestarts(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  JpegRestartLayout layout;
  std::size_t at = 2;
  // The segments before the scan, each a marker and its length.
  for (;;) {
    while (at < bytes.size() && bytes[at] == 0xFF && at + 1 < bytes.size() && bytes[at + 1] == 0xFF) ++at;
    if (at + 4 > bytes.size() || bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (HasNoLength(marker) || marker == kEndOfImage) return std::nullopt;
    const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if ((marker != 0xC0 && marker != 0xC1) || layout.frameHeight != 0 || length < 8) return std::nullopt;
      layout.frameHeight = at + 5;
    }
    at += 2 + length;
    if (marker == kStartOfScan) break;
  }
  if (layout.frameHeight == 0) return std::nullopt;
  layout.intervals.push_back(at);
  // The entropy-coded data: a 0xFF is a coded 0xFF (0xFF 0x00), fill, or a marker.
  for (;;) {
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes.data() + at, 0xFF, bytes.size() - at));
    if (found == nullptr) return std::nullopt;
    at = static_cast<std::size_t>(found - bytes.data());
    if (at + 1 >= bytes.size()) return std::nullopt;
    const std::uint8_t next = bytes[at + 1];
    if (next == 0x00 || next == 0xFF) {
      at += next == 0x00 ? 2 : 1;
      continue;
    }
    if (next == kEndOfImage) {
      layout.dataEnd = at;
      return layout;
    }
    const std::uint8_t expected = static_cast<std::uint8_t>(0xD0 + (layout.intervals.size() - 1) % 8);
    if (next != expected) return std::nullopt;
    at += 2;
    layout.intervals.push_back(at);
  }
}
