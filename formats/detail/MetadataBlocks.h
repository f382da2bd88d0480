#pragma once
// What the metadata readers and writers share: the names that open each block in a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Diagnostics.h"

struct PictureMetadata;

inline constexpr std::string_view kExifHeader{"Exif\0\0", 6};
inline constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
inline constexpr std::string_view kExtendedXmpHeader{"http://ns.adobe.com/xmp/extension/\0", 35};
inline constexpr std::string_view kMpfHeader{"MPF\0", 4};
inline constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};
inline constexpr std::string_view kIccHeader{"ICC_PROFILE\0", 12};
inline constexpr std::string_view kPngXmpKeyword{"XML:com.adobe.xmp"};

// Largest profile or text a compressed PNG chunk may unpack to.
inline constexpr std::size_t kMaxInflatedBlock = std::size_t{32} << 20;

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A block left out of the picture's metadata, with the note that says which and why.
inline void Drop(const char* kind, const std::string& why) { AddNote(std::string(kind) + " block dropped (" + why + ")"); }

// True when the bytes start like an ICC profile and declare their own size.
bool LooksLikeIccProfile(const std::vector<std::uint8_t>& profile);

// Parses each block of `metadata` once and drops, with a note, any that does not parse; sets
// the orientation from the EXIF block.
void ValidateMetadataBlocks(PictureMetadata* metadata);
