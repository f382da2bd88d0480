#include "formats/detail/EncodedFile.h"
#include "formats/detail/WritableBitmap.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "imaging/BitmapOps.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"

bool WriteEncodedFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  AtomicFile file(path);
  if (!file.Open()) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit();
}

void EncoderRow(const Bitmap& bitmap, std::int32_t fromTop, bool rgb, int channels, std::uint8_t* scratch,
                std::uint8_t* out) {
  ConvertRowTo32(bitmap, MemoryRowFromTop(bitmap, fromTop), scratch);
  const std::size_t width = static_cast<std::size_t>(bitmap.width);
  const std::size_t step = static_cast<std::size_t>(channels);
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* in = scratch + 4 * x;
    std::uint8_t* pixel = out + step * x;
    pixel[0] = rgb ? in[2] : in[0];
    pixel[1] = in[1];
    pixel[2] = rgb ? in[0] : in[2];
    if (channels == 4) pixel[3] = in[3];
  }
}

std::vector<std::uint8_t> EncoderRows(const Bitmap& bitmap, bool rgb, int channels) try {
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(bitmap.height));
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(bitmap.width) * 4);
  for (std::int32_t y = 0; y < bitmap.height; ++y)
    EncoderRow(bitmap, y, rgb, channels, scratch.data(), rows.data() + static_cast<std::size_t>(y) * rowBytes);
  return rows;
} catch (const std::bad_alloc&) {
  SetFailureReason("out of memory");
  return {};
}

bool HasTransparency(const Bitmap& bitmap) { return !IsFullyOpaque(bitmap); }

std::vector<std::uint8_t> TiffStructureOf(std::span<const std::uint8_t> block, bool offsetPrefix) {
  if (offsetPrefix) {
    if (block.size() < 4) return {};
    const std::uint32_t offset = BigEndian32(block.data());
    if (offset > block.size() - 4) return {};
    block = block.subspan(4 + offset);
  }
  if (block.size() >= kExifHeader.size() && std::memcmp(block.data(), kExifHeader.data(), kExifHeader.size()) == 0)
    block = block.subspan(kExifHeader.size());
  return {block.begin(), block.end()};
}
