// The PNG and TIFF sides of reading metadata: PNG chunks walked within the file's bounds, and
// the first TIFF directory parsed by exiv2 from the file mapped into memory.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string_view>

#include <zlib.h>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/tiffimage.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "formats/detail/MetadataBlocks.h"
#include "formats/detail/MetadataExiv2.h"
#include "formats/detail/MetadataTags.h"
#include "platform/Diagnostics.h"
#include "platform/InputFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;


// Unpacks a zlib stream, giving up (empty) beyond kMaxInflatedBlock.
Bytes Inflate(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  Bytes out;
  stream.next_in = const_cast<Bytes::value_type*>(data);
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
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
  if (status != Z_STREAM_END) return {};
  return out;
}

// The text of an iTXt chunk with the XMP keyword; empty for any other.
std::string XmpFromItxt(const Bytes& chunk, bool* broken) {
  const std::size_t keywordEnd = kPngXmpKeyword.size();
  if (chunk.size() < keywordEnd + 3 || std::memcmp(chunk.data(), kPngXmpKeyword.data(), keywordEnd) != 0 ||
      chunk[keywordEnd] != 0)
    return {};
  const bool compressed = chunk[keywordEnd + 1] != 0;
  std::size_t at = keywordEnd + 3;
  for (int skip = 0; skip < 2; ++skip) {  // language tag, translated keyword
    while (at < chunk.size() && chunk[at] != 0) ++at;
    ++at;
  }
  *broken = at > chunk.size();
  if (*broken) return {};
  if (!compressed) return std::string(chunk.begin() + static_cast<std::ptrdiff_t>(at), chunk.end());
  const Bytes text = Inflate(chunk.data() + at, chunk.size() - at);
  *broken = text.empty();
  return std::string(text.begin(), text.end());
}

Bytes ProfileFromIccp(const Bytes& chunk) {
  std::size_t at = 0;
  while (at < chunk.size() && chunk[at] != 0) ++at;
  if (at + 2 > chunk.size() || chunk[at + 1] != 0) return {};
  return Inflate(chunk.data() + at + 2, chunk.size() - at - 2);
}

off_t FileSize(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 ? info.st_size : 0;
}


// A read-only view of a whole file; empty when it cannot be mapped.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uint64_t>(info.st_size) < 0xFFFFFFFFu) {
      void* mapped = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(mapped);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

namespace {

PictureMetadata WalkPngChunks(const std::string& path) {
  PictureMetadata metadata;
  FilePtr file = OpenForReading(path);
  if (!file) return metadata;
  const off_t fileSize = FileSize(file.get());
  std::uint8_t head[8];
  if (std::fread(head, 1, 8, file.get()) != 8 || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0) return metadata;
  off_t at = 8;
  bool brokenXmp = false, brokenIcc = false;
  while (at + 12 <= fileSize) {
    if (std::fread(head, 1, 8, file.get()) != 8) break;
    const std::uint32_t length = BigEndian32(head);
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    // A length past the end of the file is a damaged chunk: nothing is allocated for it.
    if (length > 0x7FFFFFFFu || static_cast<off_t>(length) > fileSize - at - 12) break;
    if (type == "IEND") break;
    const bool wanted = ((type == "eXIf" && metadata.exif.empty()) || (type == "iTXt" && metadata.xmp.empty()) ||
                         (type == "iCCP" && metadata.icc.empty())) &&
                        length <= kMaxInflatedBlock;
    if (wanted) {
      Bytes chunk(length);
      if (length != 0 && std::fread(chunk.data(), 1, length, file.get()) != length) break;
      if (std::fseek(file.get(), 4, SEEK_CUR) != 0) break;  // the CRC; libpng checks the pixels' chunks
      if (type == "eXIf") {
        metadata.exif = std::move(chunk);
      } else if (type == "iTXt") {
        bool broken = false;
        metadata.xmp = XmpFromItxt(chunk, &broken);
        brokenXmp = brokenXmp || broken;
      } else {
        metadata.icc = ProfileFromIccp(chunk);
        brokenIcc = metadata.icc.empty();
      }
    } else if (std::fseek(file.get(), static_cast<long>(length) + 4, SEEK_CUR) != 0) {
      break;
    }
    at += 12 + static_cast<off_t>(length);
  }
  if (brokenXmp && metadata.xmp.empty()) Drop("XMP", "damaged iTXt chunk");
  if (brokenIcc) Drop("ICC", "damaged iCCP chunk");
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

}  // namespace

PictureMetadata ReadPngMetadata(const std::string& path) {
  try {
    return WalkPngChunks(path);
  } catch (const std::bad_alloc&) {
    AddNote("metadata dropped (out of memory)");
    return {};
  }
}

PictureMetadata ReadTiffMetadata(const std::string& path) {
  PictureMetadata metadata;
  const MappedFile file(path);
  if (file.data() == nullptr) return metadata;
  std::string why;
  const bool ok = Guarded(
      [&] {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        const Exiv2::ByteOrder order =
            Exiv2::TiffParser::decode(exif, iptc, xmp, file.data(), static_cast<std::uint32_t>(file.size()));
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
        if (!iptc.empty()) {
          const Exiv2::DataBuf records = Exiv2::IptcParser::encode(iptc);
          metadata.iptc.assign(records.pData_, records.pData_ + records.size_);
        }
        RemoveImageStructureTags(exif);
        if (!exif.empty()) {
          Exiv2::Blob blob;
          Exiv2::ExifParser::encode(blob, order, exif);
          metadata.exif.assign(blob.begin(), blob.end());
        }
        return true;
      },
      &why);
  if (!ok) {
    Drop("EXIF", why);
    return PictureMetadata{};
  }
  ValidateMetadataBlocks(&metadata);
  return metadata;
}

PictureMetadata ReadMetadata(ImageFileType type, const std::string& path) {
  switch (type) {
    case kFileTypeJpeg: {
      const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
      return ReadJpegMetadata(bytes.data(), bytes.size());
    }
    case kFileTypePng:
      return ReadPngMetadata(path);
    case kFileTypeTiff:
      return ReadTiffMetadata(path);
    case kFileTypeBmp:
    case kFileTypeGif:
    case kFileTypeHeif:
    case kFileTypeAvif:
    case kFileTypeWebp:
    case kFileTypeJxl:
    case kFileTypeRaw:
      break;
  }
  return {};
}
