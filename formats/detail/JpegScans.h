#pragma once
// The scans of a JPEG counted from its markers, without decoding any of them: each scan costs a
// pass over every block of the picture, so a file of many tiny scans is refused before the
// decoder spends minutes on it.

#include <cstddef>
#include <cstdint>
#include <span>

// More scans than any real picture has: a progressive file has about ten, a file made by hand
// with one per coefficient and colour a few hundred.
inline constexpr std::size_t kMaxJpegScans = 500;

// The start-of-scan markers before the end of the image (or of the bytes).
std::size_t CountJpegScans(std::span<const std::uint8_t> bytes);
