/*
 * Overwrites the width and height stored in an encoded picture held in memory, leaving the pixel
 * data as it was, so the file claims a size its bytes don't back up. DeclareSize picks a patcher
 * by codec name; each finds the size fields in its format's layout and writes them in that
 * format's byte order through the Put helpers. False can come back after some fields have already
 * changed, as in a GIF with no frame, so the bytes are only meaningful on true.
 */
#include "HostileFiles.h"

#include <cstring>
#include <string>

namespace {

void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}
void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v);
}
std::uint32_t GetBe16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

bool DeclareBmp(std::vector<std::uint8_t>& f, std::uint32_t w, std::uint32_t h) {
  if (f.size() < 54) return false;
  PutLe32(&f[18], w);
  PutLe32(&f[22], h);
  return true;
}

bool DeclareGif(std::vector<std::uint8_t>& f, std::uint32_t w, std::uint32_t h) {
  if (f.size() < 13 || std::memcmp(f.data(), "GIF8", 4) != 0) return false;
  PutLe16(&f[6], w);
  PutLe16(&f[8], h);
  std::size_t at = 13;
  // The low three bits give the global colour table's size: 7 means 3 << 8 = 768 bytes, so the
  // blocks start at 781.
  if (f[10] & 0x80) at += 3u << ((f[10] & 7) + 1);
  while (at < f.size()) {
    if (f[at] == 0x2C) {
      if (at + 10 > f.size()) return false;
      // The frame carries its own size after its left and top offsets, so it must agree with the
      // screen size set above.
      PutLe16(&f[at + 5], w);
      PutLe16(&f[at + 7], h);
      return true;
    }
    if (f[at] != 0x21 || at + 2 >= f.size()) return false;
    at += 2;  // introducer and label, then sub-blocks up to the empty one
    while (at < f.size() && f[at] != 0) at += f[at] + 1u;
    ++at;
  }
  return false;
}

bool DeclareJpeg(std::vector<std::uint8_t>& f, std::uint32_t w, std::uint32_t h) {
  std::size_t at = 2;
  while (at + 9 < f.size() && f[at] == 0xFF) {
    const std::uint8_t marker = f[at + 1];
    if (marker >= 0xC0 && marker <= 0xC2) {
      // Height comes before width in a JPEG frame header.
      PutBe16(&f[at + 5], h);
      PutBe16(&f[at + 7], w);
      return true;
    }
    // A segment's length counts its own two bytes but not the marker: a length of 16 moves on by
    // 18.
    at += 2 + GetBe16(&f[at + 2]);
  }
  return false;
}

bool DeclarePng(std::vector<std::uint8_t>& f, std::uint32_t w, std::uint32_t h) {
  if (f.size() < 33 || std::memcmp(&f[12], "IHDR", 4) != 0) return false;
  PutBe32(&f[16], w);
  PutBe32(&f[20], h);
  // The checksum covers the chunk type and its 13 data bytes; left stale, it would get the file
  // refused as damaged, not for its size.
  PutBe32(&f[29], Crc32(&f[12], 17));
  return true;
}

bool DeclareTiff(std::vector<std::uint8_t>& f, std::uint32_t w, std::uint32_t h) {
  if (f.size() < 8) return false;
  const bool little = f[0] == 'I';
  auto get16 = [&](std::size_t p) { return little ? f[p] | (f[p + 1] << 8) : GetBe16(&f[p]); };
  auto get32 = [&](std::size_t p) {
    return little ? static_cast<std::uint32_t>(get16(p)) | (static_cast<std::uint32_t>(get16(p + 2)) << 16)
                  : (static_cast<std::uint32_t>(get16(p)) << 16) | get16(p + 2);
  };
  auto put = [&](std::size_t p, std::uint32_t type, std::uint32_t v) {
    if (type == 3) {
      little ? PutLe16(&f[p], v) : PutBe16(&f[p], v);
    } else {
      little ? PutLe32(&f[p], v) : PutBe32(&f[p], v);
    }
  };
  const std::size_t ifd = get32(4);
  if (ifd + 2 > f.size()) return false;
  const std::uint32_t count = get16(ifd);
  int found = 0;
  for (std::uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= f.size(); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = get16(e), type = get16(e + 2);
    // A 16-bit field would cut 65536 to 0, so such a size is refused.
    if ((tag == 256 || tag == 257) && type == 3 && (w > 0xFFFF || h > 0xFFFF)) return false;
    if (tag == 256) put(e + 8, type, w), ++found;
    if (tag == 257) put(e + 8, type, h), ++found;
  }
  return found == 2;
}

}  // namespace

bool DeclareSize(const char* codecName, std::vector<std::uint8_t>& file, std::uint32_t width, std::uint32_t height) {
  const std::string name = codecName;
  if (name == "bmp") return DeclareBmp(file, width, height);
  if (name == "gif") return DeclareGif(file, width, height);
  if (name == "jpeg") return DeclareJpeg(file, width, height);
  if (name == "png") return DeclarePng(file, width, height);
  if (name == "tiff") return DeclareTiff(file, width, height);
  return false;
}
