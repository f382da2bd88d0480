#include <zlib.h>

#include "MetadataRoundTrip.h"
#include "formats/Png.h"

// The metadata step runs too.
using PngRoundTrip = MetadataRoundTrip<LoadPng, SavePng, kFileTypePng, 96>;

static std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Rewrites the CRC of every whole chunk, so that mutated chunks reach the decoder instead of
// failing the library's checksum test.
static void MendChunkChecksums(std::uint8_t* data, std::size_t size) {
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::uint32_t length = Be32(data + at);
    if (length > size - at - 12) return;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, data + at + 4, length + 4));
    std::uint8_t* out = data + at + 8 + length;
    out[0] = static_cast<std::uint8_t>(crc >> 24);
    out[1] = static_cast<std::uint8_t>(crc >> 16);
    out[2] = static_cast<std::uint8_t>(crc >> 8);
    out[3] = static_cast<std::uint8_t>(crc);
    at += 12 + length;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzRoundTrip({".png", PngRoundTrip::Load, PngRoundTrip::Save, MendChunkChecksums}, data, size);
}
