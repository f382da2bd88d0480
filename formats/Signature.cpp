/*
 * Decides which format a file is opened as by weighing its first bytes against its name.
 * OpenFormatOf reads the head, matches it against the format table and lets the name stand when
 * ContentAgreesWith accepts the pair; otherwise the content wins. Content that matches no format
 * is refused.
 */
#include "formats/Signature.h"

#include <cstdio>
#include <vector>
#include <cstring>
#include <string_view>

#include "platform/Diagnostics.h"
#include "platform/InputFile.h"

std::optional<ImageFileType> FileTypeOfContent(std::span<const std::uint8_t> head) {
  // From the last row back: a later row's signature is the narrower one where two overlap (a
  // CR2 is a TIFF marked as Canon's).
  const std::span<const FileFormat> formats = FileFormats();
  for (auto format = formats.rbegin(); format != formats.rend(); ++format)
    if (format->startsLike(head)) return format->type;
  return std::nullopt;
}

bool ContentAgreesWith(ImageFileType content, ImageFileType named) {
  if (content == named) return true;
  // One way only: RAW bytes under a TIFF name do not agree, and are opened as RAW.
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
  // Cut to the bytes really read, so a short file is not matched against the zeros the buffer was
  // filled with.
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
  // The name's type is taken, not the content's, so TIFF bytes under a RAW name are opened as RAW.
  if (ContentAgreesWith(*content, named)) return OpenFormat{named, named, false};
  return OpenFormat{*content, named, true};
}
