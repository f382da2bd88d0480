#pragma once
// What a file is by its first bytes, whatever its name says.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/FormatTable.h"

// Bytes enough to tell every format apart.
inline constexpr std::size_t kSignatureBytes = 32;

// The format whose signature `head` (a file's first bytes) starts with; nothing when none does.
// A TIFF signature is TIFF here: camera RAW files built on TIFF say only by their name that
// they are RAW (see ContentAgreesWith).
std::optional<ImageFileType> FileTypeOfContent(std::span<const std::uint8_t> head);

// True when a file whose content is `content` may be read as `named`: the same format, a RAW
// file built on TIFF, or HEIF and AVIF (one reader holds both).
bool ContentAgreesWith(ImageFileType content, ImageFileType named);

// What a file is opened as: the format its first bytes name, and the one its name names (BMP
// for a name without a known extension), which differ when the name is wrong.
struct OpenFormat {
  ImageFileType type;
  ImageFileType named;
  bool byContent = false;  // the content is another format than the name says
};

// The format to open `path` as. Nothing when the file cannot be read or its content is no
// format this program knows; the reason is recorded ("is not a picture this program can read
// (it starts with 3c 21 44 4f 43 54 59 50)"), and `*firstBytes` (when given) holds the hex.
std::optional<OpenFormat> OpenFormatOf(const std::string& path, std::string* firstBytes = nullptr);

// The first bytes of `head` (at most eight) as "3c 21 44 4f", for a message.
std::string HexOfFirstBytes(std::span<const std::uint8_t> head);
