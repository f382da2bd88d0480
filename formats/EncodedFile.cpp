/*
 * Shared steps around an encoder: rows put in the channel order it takes, its finished bytes
 * written to a file, and a metadata block cut down to the TIFF structure inside it.
 */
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
  // A short write returns before Commit. Empty input skips fwrite, which would get a null pointer,
  // and still goes on to Commit.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
  return file.Commit();
}

void EncoderRow(const std::uint8_t* bgra, std::size_t width, bool rgb, int channels, std::uint8_t* out) {
  const std::size_t step = static_cast<std::size_t>(channels);
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* in = bgra + 4 * x;
    std::uint8_t* pixel = out + step * x;
    pixel[0] = rgb ? in[2] : in[0];
    pixel[1] = in[1];
    pixel[2] = rgb ? in[0] : in[2];
    if (channels == 4) pixel[3] = in[3];
  }
}

std::vector<std::uint8_t> EncoderRows(RowSource& rows, bool rgb, int channels) try {
  const std::size_t rowBytes = static_cast<std::size_t>(rows.Width()) * static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rows.Height()));
  const bool whole = ForEachEncoderRow(rows, rgb, channels, [&](std::int32_t y, const std::uint8_t* row) {
    std::memcpy(out.data() + static_cast<std::size_t>(y) * rowBytes, row, rowBytes);
    return true;
  });
  // Rows copied before a failure are thrown away, so the caller gets the whole picture or an empty
  // vector.
  if (!whole) return {};
  return out;
} catch (const std::bad_alloc&) {
  SetFailureReason("out of memory");
  return {};
}

// With `offsetPrefix` the block opens with a big-endian count of bytes to skip after the count
// itself: a count of 6 drops 10 bytes. An EXIF header still in front is then dropped as well.
std::vector<std::uint8_t> TiffStructureOf(std::span<const std::uint8_t> block, bool offsetPrefix) {
  if (offsetPrefix) {
    if (block.size() < 4) return {};
    const std::uint32_t offset = BigEndian32(block.data());
    // Compared by subtraction, because 4 + offset could wrap in 32 bits for a damaged count.
    if (offset > block.size() - 4) return {};
    block = block.subspan(4 + offset);
  }
  if (block.size() >= kExifHeader.size() && std::memcmp(block.data(), kExifHeader.data(), kExifHeader.size()) == 0)
    block = block.subspan(kExifHeader.size());
  return {block.begin(), block.end()};
}
