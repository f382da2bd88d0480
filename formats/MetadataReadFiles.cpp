// The PNG and TIFF sides of reading metadata, from the file's bytes: PNG chunks walked within
// their bounds, and the first TIFF directory parsed by exiv2.

#include <cstring>
#include <new>
#include <string_view>

#include <zlib.h>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/tiffimage.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "platform/Diagnostics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;


// Unpacks a zlib stream, giving up (empty) beyond kMaxInflatedBlock.
Bytes Inflate(const std::uint8_t* data, std::size_t size) {
  // Zeroed, so that zlib uses its default allocation functions.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  Bytes out;
  stream.next_in = const_cast<Bytes::value_type*>(data);
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  // Output grows by up to 65536 bytes a round and is trimmed to what arrived. For 100000 bytes the
  // second round enlarges it to 131072, leaves 31072 unused and trims it to 100000. Input that
  // ends early makes inflate report an error, which ends the loop.
  while (status == Z_OK) {
    if (out.size() >= kMaxInflatedBlock) break;
    const std::size_t had = out.size();
    out.resize(std::min(kMaxInflatedBlock, had + 65536));
    stream.next_out = out.data() + had;
    stream.avail_out = static_cast<uInt>(out.size() - had);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  // Anything but the end of the stream means a cut or damaged one, or one stopped at the limit
  // with the status still Z_OK.
  if (status != Z_STREAM_END) return {};
  return out;
}

// The text of an iTXt chunk with the XMP keyword; empty for any other.
std::string XmpFromItxt(const Bytes& chunk, bool* broken) {
  // After the keyword come its zero, the compression flag and the compression method, hence the 3.
  // The length test guarantees all of them before they are read.
  const std::size_t keywordEnd = kPngXmpKeyword.size();
  if (chunk.size() < keywordEnd + 3 || std::memcmp(chunk.data(), kPngXmpKeyword.data(), keywordEnd) != 0 ||
      chunk[keywordEnd] != 0)
    return {};
  const bool compressed = chunk[keywordEnd + 1] != 0;
  std::size_t at = keywordEnd + 3;
  for (int skip = 0; skip < 2; ++skip) {  // language tag, translated keyword
    while (at < chunk.size() && chunk[at] != 0) ++at;
    // Steps over the zero even when none was found. The position then lies past the end, which
    // marks the chunk as broken, whereas a text of length 0 ends exactly at the end and is fine.
    ++at;
  }
  *broken = at > chunk.size();
  if (*broken) return {};
  if (!compressed) return std::string(chunk.begin() + static_cast<std::ptrdiff_t>(at), chunk.end());
  // Inflate gives back nothing on failure, so an empty result is treated as damage.
  const Bytes text = Inflate(chunk.data() + at, chunk.size() - at);
  *broken = text.empty();
  return std::string(text.begin(), text.end());
}

// The chunk holds a name, its zero, a method byte that must be 0 and the zlib stream. A missing
// zero leaves the position at the end, where the length test refuses it.
Bytes ProfileFromIccp(const Bytes& chunk) {
  std::size_t at = 0;
  while (at < chunk.size() && chunk[at] != 0) ++at;
  if (at + 2 > chunk.size() || chunk[at + 1] != 0) return {};
  return Inflate(chunk.data() + at + 2, chunk.size() - at - 2);
}

}  // namespace

namespace {

// Each chunk is 12 bytes plus its data: length, type and CRC take 4 each. From 8, a chunk with 13
// bytes of data leads to 33. Chunks found before a damaged one are kept.
PictureMetadata WalkPngChunks(std::span<const std::uint8_t> bytes) {
  PictureMetadata metadata;
  const std::size_t fileSize = bytes.size();
  if (fileSize < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return metadata;
  std::size_t at = 8;
  bool brokenXmp = false, brokenIcc = false;
  while (at + 12 <= fileSize) {
    const std::uint8_t* head = bytes.data() + at;
    const std::uint32_t length = BigEndian32(head);
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    // A length past the end of the file is a damaged chunk: nothing is allocated for it.
    if (length > 0x7FFFFFFFu || length > fileSize - at - 12) break;
    if (type == "IEND") break;
    // The first usable chunk of a kind wins. An iTXt with another keyword leaves the XMP empty, so
    // the search goes on; a chunk over the size limit is passed over.
    const bool wanted = ((type == "eXIf" && metadata.exif.empty()) || (type == "iTXt" && metadata.xmp.empty()) ||
                         (type == "iCCP" && metadata.icc.empty())) &&
                        length <= kMaxInflatedBlock;
    if (wanted) {
      // The CRC is not checked here; libpng checks the pixels' chunks.
      Bytes chunk(head + 8, head + 8 + length);
      if (type == "eXIf") {
        metadata.exif = std::move(chunk);
        metadata.exifVerbatim = true;
      } else if (type == "iTXt") {
        bool broken = false;
        metadata.xmp = XmpFromItxt(chunk, &broken);
        // Remembered across chunks, but reported after the walk and then just if no other iTXt
        // supplied the packet.
        brokenXmp = brokenXmp || broken;
      } else {
        metadata.icc = ProfileFromIccp(chunk);
        // Overwritten by a later iCCP, so a good one after a damaged one leaves no note.
        brokenIcc = metadata.icc.empty();
      }
    }
    at += 12 + std::size_t{length};
  }
  if (brokenXmp && metadata.xmp.empty()) Drop("XMP", "damaged iTXt chunk");
  if (brokenIcc) Drop("ICC", "damaged iCCP chunk");
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

}  // namespace

PictureMetadata ReadPngMetadata(std::span<const std::uint8_t> bytes) {
  try {
    return WalkPngChunks(bytes);
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}

// Lets exiv2 parse the file and splits the result into separate blocks. The EXIF block is built
// anew here, not copied from the file, so exifVerbatim is not set.
PictureMetadata ReadTiffMetadata(std::span<const std::uint8_t> bytes) {
  PictureMetadata metadata;
  // exiv2 takes a 32-bit size.
  if (bytes.empty() || bytes.size() >= 0xFFFFFFFFu) return metadata;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        const Exiv2::ByteOrder order =
            Exiv2::TiffParser::decode(exif, iptc, xmp, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (order == Exiv2::invalidByteOrder) return false;
        auto profile = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
        if (profile != exif.end() && profile->size() > 0) {
          metadata.icc.resize(profile->size());
          profile->copy(metadata.icc.data(), Exiv2::invalidByteOrder);
        }
        auto packet = exif.findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
        if (packet != exif.end() && packet->size() > 0) {
          std::vector<std::uint8_t> text(packet->size());
          packet->copy(text.data(), Exiv2::invalidByteOrder);
          metadata.xmp.assign(text.begin(), text.end());
        }
        // The records are encoded again as one block, the form in which the other readers deliver
        // IPTC.
        if (!iptc.empty()) {
          const Exiv2::DataBuf records = Exiv2::IptcParser::encode(iptc);
          metadata.iptc.assign(records.pData_, records.pData_ + records.size_);
        }
        // Done after the profile and the XMP packet were copied out, because it removes tags from
        // the same data they are looked up in.
        RemoveImageStructureTags(exif);
        if (!exif.empty()) {
          Exiv2::Blob blob;
          // Written in the byte order the file itself uses.
          Exiv2::ExifParser::encode(blob, order, exif);
          metadata.exif.assign(blob.begin(), blob.end());
        }
        return true;
      },
      &why);
  if (!ok) {
    Drop("EXIF", why);
    // A fresh set, because the parse may have filled some blocks before it failed.
    return PictureMetadata{};
  }
  ValidateMetadataBlocks(&metadata);
  return metadata;
}
