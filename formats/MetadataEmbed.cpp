/*
 * Puts prepared metadata blocks into a JPEG or PNG while libjpeg or libpng writes it. The JPEG
 * side sends the bytes straight into the compressor as marker segments, so it has to run between
 * jpeg_start_compress and the first scanline. The PNG side hands the blocks to libpng, which
 * writes them as chunks with the rest of the info. Empty blocks are skipped and a null set writes
 * nothing. Sizes are taken as given: apart from the ICC profile, a block and its header must
 * already fit one segment, which FitBlocks sees to.
 */
#include "formats/detail/MetadataEmbed.h"

#include <cstring>

#include "formats/detail/MetadataBlocks.h"

namespace {

void WriteBytes(j_compress_ptr info, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) jpeg_write_m_byte(info, bytes[i]);
}

// Walks from the top byte down: 300 in 4 bytes uses shifts 24, 16, 8 and 0 and gives 00 00 01 2C.
void WriteBigEndian(j_compress_ptr info, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) jpeg_write_m_byte(info, (value >> shift) & 0xFF);
}

// libjpeg adds the two bytes of the length field itself, so the size given covers header and data,
// and exactly that many bytes must follow.
void WriteSegment(j_compress_ptr info, int marker, std::string_view header, const void* data, std::size_t size) {
  jpeg_write_m_header(info, marker, static_cast<unsigned int>(header.size() + size));
  WriteBytes(info, header.data(), header.size());
  WriteBytes(info, data, size);
}

// IPTC travels in a JPEG as one Photoshop image resource, number 0x0404, with an empty name.
void WriteIptcSegment(j_compress_ptr info, const std::vector<std::uint8_t>& iptc) {
  // The 12 is signature 4, number 2, name 2 and size 4. Five bytes of IPTC get one padding byte,
  // counted in the segment but not in the resource's own size field.
  const std::size_t padding = iptc.size() % 2;
  jpeg_write_m_header(info, JPEG_APP0 + 13,
                      static_cast<unsigned int>(kPhotoshopHeader.size() + 12 + iptc.size() + padding));
  WriteBytes(info, kPhotoshopHeader.data(), kPhotoshopHeader.size());
  WriteBytes(info, "8BIM", 4);
  WriteBigEndian(info, 0x0404, 2);
  WriteBigEndian(info, 0, 2);  // empty Pascal name, padded to even
  WriteBigEndian(info, static_cast<std::uint32_t>(iptc.size()), 4);
  WriteBytes(info, iptc.data(), iptc.size());
  if (padding != 0) jpeg_write_m_byte(info, 0);
}

}  // namespace

void WriteJpegMetadataMarkers(j_compress_ptr info, const SaveMetadata* blocks) {
  if (blocks == nullptr) return;
  if (!blocks->exif.empty()) WriteSegment(info, JPEG_APP0 + 1, kExifHeader, blocks->exif.data(), blocks->exif.size());
  if (!blocks->xmp.empty()) WriteSegment(info, JPEG_APP0 + 1, kXmpHeader, blocks->xmp.data(), blocks->xmp.size());
  for (const std::vector<std::uint8_t>& chunk : blocks->extendedXmp)
    WriteSegment(info, JPEG_APP0 + 1, kExtendedXmpHeader, chunk.data(), chunk.size());
  // The Photoshop resources were already merged with the IPTC block by ResourcesWithIptc, so a
  // separate IPTC segment is written just when there are none.
  if (!blocks->photoshop.empty())
    WriteSegment(info, JPEG_APP0 + 13, kPhotoshopHeader, blocks->photoshop.data(), blocks->photoshop.size());
  else if (!blocks->iptc.empty())
    WriteIptcSegment(info, blocks->iptc);
  // libjpeg splits the profile over as many APP2 segments as it needs, so it is exempt from the
  // one-segment limit.
  if (!blocks->icc.empty())
    jpeg_write_icc_profile(info, blocks->icc.data(), static_cast<unsigned int>(blocks->icc.size()));
}

void SetPngMetadataChunks(png_structp png, png_infop info, const SaveMetadata* blocks) {
  if (blocks == nullptr) return;
  if (!blocks->exif.empty()) {
    // Given as a chunk of its own, placed before the image data: libpng's eXIf support would
    // write it a second time at the end.
    png_unknown_chunk chunk{};
    // Five bytes, because the name field holds the terminating zero too.
    std::memcpy(chunk.name, "eXIf", 5);
    chunk.data = const_cast<png_bytep>(blocks->exif.data());
    chunk.size = blocks->exif.size();
    chunk.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>("eXIf"), 1);
    png_set_unknown_chunks(png, info, &chunk, 1);
  }
  if (!blocks->xmp.empty()) {
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(kPngXmpKeyword.data());
    text.text = const_cast<png_charp>(blocks->xmp.c_str());
    text.itxt_length = blocks->xmp.size();
    text.lang = const_cast<png_charp>("");
    text.lang_key = const_cast<png_charp>("");
    png_set_text(png, info, &text, 1);
  }
  if (!blocks->icc.empty()) {
    // A profile libpng finds at odds with the picture is a benign error: left out, not fatal.
    png_set_benign_errors(png, 1);
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, blocks->icc.data(),
                 static_cast<png_uint_32>(blocks->icc.size()));
  }
}
