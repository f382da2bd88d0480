/*
 * Converts angles between degrees and radians and between numbers and text. DecimalNumberLength
 * alone decides what counts as a number: ParseAngleText takes the leading one, IsDecimalNumber
 * demands that it fill the text. ReadTypedDegrees strips the unit, turns a comma into a point,
 * checks, then parses, and each step relies on the one before.
 */
#include "session/AngleText.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <numbers>

#include "resources/TextFormat.h"

namespace {

constexpr double kOneOver180 = 1.0 / 180.0;
constexpr double kOneOverPi = 1.0 / std::numbers::pi;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Plain comparisons, because isspace follows the process locale and must not be given a negative
// char, which a UTF-8 byte can be.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Length of the decimal number at `text[start]`, or 0. Hexadecimal numbers, "inf" and "nan"
// are not decimal numbers: "0x10" reads as 0.
std::size_t DecimalNumberLength(const std::string& text, std::size_t start) {
  std::size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: ".5" and "5." pass, "." and "-" do
  // not.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent counts only if a digit follows. "2e+" has length 1, so ParseAngleText reads 2
    // and IsDecimalNumber refuses it.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i - start;
}

// Made once and kept for the life of the process. newlocale returns null on failure, which
// ParseAngleText tests before calling strtod_l.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

double DegreesToRadians(double degrees) {
  // The cast comes first so that both products are long double. Dividing by 180 or changing the
  // order could alter the last bit of the result, and with it the rendering.
  const long double product = static_cast<long double>(degrees) * std::numbers::pi * kOneOver180;
  return static_cast<double>(product);
}

double RadiansToDegrees(double radians) {
  const long double product = static_cast<long double>(radians) * 180 * kOneOverPi;
  return static_cast<double>(product);
}

std::string FormatAngleDegrees(double radians) { return FormatTwoDecimals(RadiansToDegrees(radians)); }

double ParseAngleText(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  const std::size_t length = DecimalNumberLength(text, start);
  if (length == 0) return 0.0;
  // strtod is handed only the part the scan accepted. Given all of "0x10" it would read 16; given
  // "0" it reads 0.
  const std::string number = text.substr(start, length);
  const locale_t locale = CLocale();
  if (locale == static_cast<locale_t>(0)) return std::strtod(number.c_str(), nullptr);
  return strtod_l(number.c_str(), nullptr, locale);
}

bool IsDecimalNumber(const std::string& text) {
  // The empty test is needed: an empty text has length 0, which would equal its size.
  return !text.empty() && DecimalNumberLength(text, 0) == text.size();
}

namespace {

bool IsLetterOf(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

// `text` without the white space around it and without one trailing unit.
std::string WithoutUnit(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  std::string kept = text.substr(begin, end - begin);
  static const std::string kDegreeSign = "\xC2\xB0";  // U+00B0 in UTF-8
  // The sign is two bytes, so "30°" is four bytes long and keeps two. Only one unit goes: "30°°"
  // still ends in a sign and is refused later as no number.
  if (kept.size() >= kDegreeSign.size() && kept.compare(kept.size() - kDegreeSign.size(), kDegreeSign.size(), kDegreeSign) == 0) {
    kept.resize(kept.size() - kDegreeSign.size());
  } else if (kept.size() >= 3 && IsLetterOf(kept[kept.size() - 3], 'd') && IsLetterOf(kept[kept.size() - 2], 'e') &&
             IsLetterOf(kept[kept.size() - 1], 'g')) {
    kept.resize(kept.size() - 3);
  } else {
    // No unit was found, and the white space is already gone from both ends. After a unit is cut,
    // the loop below drops the space before it: "12.5 deg" becomes "12.5 " and then "12.5".
    return kept;
  }
  while (!kept.empty() && IsSpace(kept.back())) kept.pop_back();
  return kept;
}

}  // namespace

std::optional<double> ReadTypedDegrees(const std::string& text) {
  std::string number = WithoutUnit(text);
  // A decimal comma reads as the point, in every locale; a second separator of either kind
  // leaves no number.
  const std::size_t comma = number.find(',');
  // Only the first comma is changed. "1,5" reads as 1.5 and "1,000" as 1, while "1,234.5" becomes
  // "1.234.5" and is refused.
  if (comma != std::string::npos) number[comma] = '.';
  // Must come before parsing, since ParseAngleText returns 0 for a text without a number, which
  // would look like a typed 0.
  if (!IsDecimalNumber(number)) return std::nullopt;
  return ParseAngleText(number);
}
