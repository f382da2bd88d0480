#include "formats/detail/EncodedFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"

bool WriteEncodedFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  AtomicFile file(path);
  if (!file.Open()) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit();
}

std::vector<std::uint8_t> TopDownRows32(const Bitmap& bitmap, bool rgba) try {
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(bitmap.height));
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * rowBytes;
    ConvertRowTo32(bitmap, bitmap.topDown ? y : bitmap.height - 1 - y, row);
    if (rgba)
      for (std::size_t x = 0; x < rowBytes; x += 4) std::swap(row[x], row[x + 2]);
  }
  return rows;
} catch (const std::bad_alloc&) {
  SetFailureReason("out of memory");
  return {};
}

bool HasTransparency(const Bitmap& bitmap) {
  if (!bitmap.format.HasAlpha()) return false;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* row = bitmap.MemoryRow(y);
    for (std::int32_t x = 0; x < bitmap.width; ++x)
      if (row[4 * x + 3] != 0xFF) return true;
  }
  return false;
}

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
