#include "cli/SafeText.h"

#include <cstdint>

namespace {

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The embeddings, overrides and isolates that reorder what follows them on the line, so that a
// name could show another name, or another extension, than it has.
bool IsBidiControl(char32_t codePoint) {
  return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void AppendCodePoint(std::string& out, char32_t codePoint) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (; codePoint != 0; codePoint >>= 4) digits.insert(digits.begin(), kDigits[codePoint & 0x0F]);
  out += "\\u{" + digits + "}";
}

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4) and its code point,
// or 0 when the bytes there are not valid UTF-8 (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t Utf8Sequence(std::string_view text, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0, least = 0;
  // C0 and C1 could only start overlong forms, and F5 upwards only values past U+10FFFF, so they
  // are refused by their lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

}  // namespace

std::string SafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\t') {
        out += "\\t";
      } else if (byte == '\\') {
        out += "\\\\";
      } else if (byte < 0x20 || byte == 0x7F) {
        AppendHex(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = Utf8Sequence(text.substr(i), codePoint);
    if (length == 0) {
      AppendHex(out, byte);
      ++i;
    } else if (codePoint <= 0x9F) {  // the C1 controls
      for (std::size_t k = 0; k < length; ++k) AppendHex(out, static_cast<unsigned char>(text[i + k]));
      i += length;
    } else if (IsBidiControl(codePoint)) {
      AppendCodePoint(out, codePoint);
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}
