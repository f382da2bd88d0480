#pragma once
// What the metadata readers and writers share: the names that open each block in a file.

#include <cstdint>
#include <string_view>
#include <vector>

struct PictureMetadata;

inline constexpr std::string_view kExifHeader{"Exif\0\0", 6};
inline constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
inline constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};
inline constexpr std::string_view kIccHeader{"ICC_PROFILE\0", 12};
inline constexpr std::string_view kPngXmpKeyword{"XML:com.adobe.xmp"};

// Largest profile or text a compressed PNG chunk may unpack to.
inline constexpr std::size_t kMaxInflatedBlock = std::size_t{32} << 20;

// True when the bytes start like an ICC profile and declare their own size.
bool LooksLikeIccProfile(const std::vector<std::uint8_t>& profile);

// Parses each block of `metadata` once and drops, with a note, any that does not parse; sets
// the orientation from the EXIF block.
void ValidateMetadataBlocks(PictureMetadata* metadata);
