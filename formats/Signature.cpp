#include "formats/Signature.h"

#include <cstdio>
#include <vector>
#include <cstring>
#include <string_view>

#include "platform/Diagnostics.h"
#include "platform/InputFile.h"

namespace {

bool At(std::span<const std::uint8_t> head, std::size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() && std::memcmp(head.data() + offset, bytes.data(), bytes.size()) == 0;
}

// An ISO base media file (HEIF, AVIF, CR3): its ftyp box's major brand, or empty.
std::string_view MajorBrand(std::span<const std::uint8_t> head) {
  if (!At(head, 4, "ftyp") || head.size() < 12) return {};
  return {reinterpret_cast<const char*>(head.data() + 8), 4};
}

bool IsRawSignature(std::span<const std::uint8_t> head) {
  return At(head, 0, "FUJIFILMCCD-RAW") || At(head, 0, "IIRO") || At(head, 0, "IIRS") || At(head, 0, "MMOR") ||
         At(head, 0, std::string_view("IIU\0", 4)) || (At(head, 0, std::string_view("II*\0", 4)) && At(head, 8, "CR"));
}

}  // namespace

std::optional<ImageFileType> FileTypeOfContent(std::span<const std::uint8_t> head) {
  if (At(head, 0, "\x89PNG\r\n\x1a\n")) return kFileTypePng;
  if (At(head, 0, "\xff\xd8\xff")) return kFileTypeJpeg;
  if (At(head, 0, "GIF87a") || At(head, 0, "GIF89a")) return kFileTypeGif;
  if (At(head, 0, "BM")) return kFileTypeBmp;
  if (At(head, 0, "RIFF") && At(head, 8, "WEBP")) return kFileTypeWebp;
  if (At(head, 0, "\xff\x0a") || At(head, 0, std::string_view("\0\0\0\x0cJXL \r\n\x87\n", 12))) return kFileTypeJxl;
  if (IsRawSignature(head)) return kFileTypeRaw;
  if (At(head, 0, std::string_view("II*\0", 4)) || At(head, 0, std::string_view("MM\0*", 4)) ||
      At(head, 0, std::string_view("II+\0", 4)) || At(head, 0, std::string_view("MM\0+", 4)))
    return kFileTypeTiff;
  const std::string_view brand = MajorBrand(head);
  if (brand == "avif" || brand == "avis") return kFileTypeAvif;
  if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" || brand == "hevx" ||
      brand == "mif1" || brand == "msf1")
    return kFileTypeHeif;
  if (brand == "crx ") return kFileTypeRaw;
  return std::nullopt;
}

bool ContentAgreesWith(ImageFileType content, ImageFileType named) {
  if (content == named) return true;
  if (content == kFileTypeTiff && named == kFileTypeRaw) return true;
  const auto heifFamily = [](ImageFileType t) { return t == kFileTypeHeif || t == kFileTypeAvif; };
  return heifFamily(content) && heifFamily(named);
}

std::string HexOfFirstBytes(std::span<const std::uint8_t> head) {
  std::string hex;
  for (std::size_t i = 0; i < head.size() && i < 8; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", head[i]);
    if (!hex.empty()) hex += ' ';
    hex += byte;
  }
  return hex;
}

std::optional<OpenFormat> OpenFormatOf(const std::string& path, std::string* firstBytes) {
  FilePtr file = OpenForReading(path);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> head(kSignatureBytes);
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  if (head.empty()) {
    SetFailureReason("is empty");
    return std::nullopt;
  }
  const ImageFileType named = FileTypeFromPath(path);
  const std::optional<ImageFileType> content = FileTypeOfContent(head);
  if (!content) {
    const std::string hex = HexOfFirstBytes(head);
    if (firstBytes != nullptr) *firstBytes = hex;
    SetFailureReason("is not a picture this program can read (it starts with " + hex + ")");
    return std::nullopt;
  }
  if (ContentAgreesWith(*content, named)) return OpenFormat{named, named, false};
  return OpenFormat{*content, named, true};
}
