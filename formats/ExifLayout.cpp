/*
 * Finds where the values of an EXIF block lie, without changing the block. ReadExifLayout checks
 * the TIFF header, then reads the first directory, the EXIF directory it points to and the
 * directory linked after it, noting the offset of each usable entry's value. The other functions
 * look entries up by tag and read or write numbers at those offsets in the byte order the header
 * gave. Offsets count from the block's first byte, so a layout fits the bytes it was read from, or
 * a copy whose directories and values lie in the same places.
 */
#include "formats/detail/ExifLayout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/detail/Resolution.h"

namespace {

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kMakerNote = 0x927C;
// More entries than any real directory has: a damaged count does not make us walk megabytes.
constexpr std::uint32_t kMaxEntries = 1000;

// Bytes taken by one value of a TIFF type. An unknown type gives 0, which makes ReadDirectory skip
// the entry.
std::size_t TypeSize(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;          // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

std::vector<ExifEntry> ReadDirectory(const std::vector<std::uint8_t>& exif, const ExifLayout& layout,
                                     std::size_t at, std::size_t* nextAt) {
  std::vector<ExifEntry> entries;
  // Offsets below 8 would fall inside the TIFF header.
  if (at < 8 || at + 2 > exif.size()) return entries;
  const std::uint32_t count = ReadExifWord(exif, layout, at, 2);
  // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next one: two
  // entries at offset 8 need 8 + 2 + 24 + 4 = 38 bytes. The link is counted in because
  // ReadExifLayout reads it unchecked.
  if (count > kMaxEntries || at + 2 + std::size_t{count} * 12 + 4 > exif.size()) return entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    ExifEntry entry;
    entry.entryAt = at + 2 + std::size_t{i} * 12;
    entry.tag = static_cast<std::uint16_t>(ReadExifWord(exif, layout, entry.entryAt, 2));
    entry.type = static_cast<std::uint16_t>(ReadExifWord(exif, layout, entry.entryAt + 2, 2));
    entry.count = ReadExifWord(exif, layout, entry.entryAt + 4, 4);
    const std::size_t size = TypeSize(entry.type) * entry.count;
    // The division shows up a product that wrapped where size_t has 32 bits.
    if (TypeSize(entry.type) == 0 || size / TypeSize(entry.type) != entry.count) continue;
    // Values of up to four bytes lie in the entry itself, larger ones behind an offset: two SHORTs
    // are stored inline, one RATIONAL (8 bytes) is not.
    entry.valueAt = size <= 4 ? entry.entryAt + 8 : ReadExifWord(exif, layout, entry.entryAt + 8, 4);
    // An entry whose data would run past the block is left out, so callers can read a listed value
    // without checking its range again. An entry with a count of 0 does pass, which is why they
    // test the count.
    if (entry.valueAt > exif.size() || size > exif.size() - entry.valueAt) continue;
    entries.push_back(entry);
  }
  // Set only for an accepted directory. ReadExifLayout relies on it staying 0 to tell a refused
  // directory from one without usable entries.
  if (nextAt != nullptr) *nextAt = at + 2 + std::size_t{count} * 12;
  return entries;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

// Does no range check of its own: `at` + `bytes` must lie within the block. The bytes 01 02 read
// as 0x0102 in big-endian order and as 0x0201 in little-endian order.
std::uint32_t ReadExifWord(const std::vector<std::uint8_t>& exif, const ExifLayout& layout, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const std::uint32_t byte = exif[at + static_cast<std::size_t>(layout.bigEndian ? i : bytes - 1 - i)];
    value = (value << 8) | byte;
  }
  return value;
}

void WriteExifWord(std::vector<std::uint8_t>* exif, const ExifLayout& layout, std::size_t at, int bytes,
                   std::uint32_t value) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (layout.bigEndian ? bytes - 1 - i : i);
    (*exif)[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
  }
}

std::optional<ExifLayout> ReadExifLayout(const std::vector<std::uint8_t>& exif) {
  if (exif.size() < 8) return std::nullopt;
  ExifLayout layout;
  if (exif[0] == 'M' && exif[1] == 'M')
    layout.bigEndian = true;
  else if (exif[0] != 'I' || exif[1] != 'I')
    return std::nullopt;
  if (ReadExifWord(exif, layout, 2, 2) != 42) return std::nullopt;
  const std::size_t ifd0At = ReadExifWord(exif, layout, 4, 4);
  std::size_t nextAt = 0;
  layout.ifd0 = ReadDirectory(exif, layout, ifd0At, &nextAt);
  if (nextAt == 0) return std::nullopt;
  layout.ifd0NextAt = nextAt;
  // Without a pointer, or with one to a damaged directory, `exif` stays empty and the layout still
  // counts as read.
  if (const ExifEntry* pointer = FindExifEntry(layout.ifd0, kExifPointer))
    layout.exif = ReadDirectory(exif, layout, ExifEntryNumber(exif, layout, *pointer), nullptr);
  const std::size_t ifd1At = ReadExifWord(exif, layout, nextAt, 4);
  // A link back to the first directory is not followed, so its entries are not taken for those of
  // a second one.
  if (ifd1At != 0 && ifd1At != ifd0At) layout.ifd1 = ReadDirectory(exif, layout, ifd1At, nullptr);
  return layout;
}

// The first entry wins when a tag occurs twice. The pointer leads into `entries` and is good only
// as long as that vector is neither changed nor destroyed.
const ExifEntry* FindExifEntry(const std::vector<ExifEntry>& entries, std::uint16_t tag) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const ExifEntry& e) { return e.tag == tag; });
  return it == entries.end() ? nullptr : &*it;
}

// Gives the entry's first value. An empty entry or a type that is not a whole number gives 0, so
// the result does not tell these from a stored 0.
std::uint32_t ExifEntryNumber(const std::vector<std::uint8_t>& exif, const ExifLayout& layout, const ExifEntry& entry) {
  if (entry.count == 0) return 0;
  // Signed forms are read as they would be by a reader that expects the unsigned ones.
  if (entry.type == 3 || entry.type == 8) return ReadExifWord(exif, layout, entry.valueAt, 2);
  if (entry.type == 4 || entry.type == 9 || entry.type == 13) return ReadExifWord(exif, layout, entry.valueAt, 4);
  return 0;
}

float ExifResolutionDpi(const std::vector<std::uint8_t>& exif) {
  const std::optional<ExifLayout> layout = ReadExifLayout(exif);
  if (!layout) return 0;
  const ExifEntry* resolution = FindExifEntry(layout->ifd0, 0x011A);
  if (resolution == nullptr || resolution->count == 0) return 0;
  // A rational as the standard has it; some writers store a whole number.
  const bool rational = resolution->type == 5;
  const std::uint32_t numerator =
      rational ? ReadExifWord(exif, *layout, resolution->valueAt, 4) : ExifEntryNumber(exif, *layout, *resolution);
  const std::uint32_t denominator = rational ? ReadExifWord(exif, *layout, resolution->valueAt + 4, 4) : 1;
  if (numerator == 0 || denominator == 0) return 0;
  // TIFF's default unit is the inch (2), taken here when the entry is missing; 3 is the
  // centimetre. With another unit, such as 1 for none, the numbers are just an aspect ratio and
  // the result is 0.
  const ExifEntry* unitEntry = FindExifEntry(layout->ifd0, 0x0128);
  const std::uint32_t unit = unitEntry != nullptr ? ExifEntryNumber(exif, *layout, *unitEntry) : 2;
  const double value = static_cast<double>(numerator) / denominator;
  if (unit == 2) return static_cast<float>(value);
  if (unit == 3) return DpiFromDotsPerCentimetre(value);
  return 0;
}

std::vector<std::uint8_t> MakerNoteOf(const std::vector<std::uint8_t>& exif) {
  const std::optional<ExifLayout> layout = ReadExifLayout(exif);
  if (!layout) return {};
  const ExifEntry* note = FindExifEntry(layout->exif, kMakerNote);
  if (note == nullptr) return {};
  const auto begin = exif.begin() + static_cast<std::ptrdiff_t>(note->valueAt);
  // The range lies within the block: ReadDirectory checked count times the type's size, and that
  // size is at least one byte.
  return {begin, begin + static_cast<std::ptrdiff_t>(note->count)};
}

namespace {

// Nikon's type 3 counts from its own TIFF header, but some cameras declare it shorter than the
// data its directories point to: whole only when every entry, and its scan directory, lie within.
bool NikonNoteIsWhole(const std::vector<std::uint8_t>& makerNote) {
  constexpr std::size_t kHeader = 10;
  // Offsets in this note count from its own TIFF header, so the bytes before that are cut off and
  // the rest is read like a block of its own.
  const std::vector<std::uint8_t> own(makerNote.begin() + static_cast<std::ptrdiff_t>(kHeader), makerNote.end());
  const std::optional<ExifLayout> layout = ReadExifLayout(own);
  if (!layout) return false;
  const std::size_t ifdAt = ReadExifWord(own, *layout, 4, 4);
  // ReadDirectory leaves out entries whose data lies beyond the end, so fewer entries than the
  // directory declares means that some data is missing.
  if (layout->ifd0.size() != ReadExifWord(own, *layout, ifdAt, 2)) return false;
  const ExifEntry* scan = FindExifEntry(layout->ifd0, 0x0011);
  if (scan == nullptr) return true;
  const std::size_t scanAt = ExifEntryNumber(own, *layout, *scan);
  // The first test makes sure the two count bytes can be read; only then can the full length be
  // worked out from them.
  if (scanAt + 2 > own.size()) return false;
  return scanAt + 2 + std::size_t{ReadExifWord(own, *layout, scanAt, 2)} * 12 + 4 <= own.size();
}

}  // namespace

bool IsSelfContainedMakerNote(const std::vector<std::uint8_t>& makerNote) {
  // Nikon's type 3 carries a TIFF header of its own ten bytes in; the others count from the
  // maker note's first byte.
  static constexpr std::string_view kHeaders[] = {std::string_view("Nikon\0\x02", 7), std::string_view("OLYMPUS\0", 8),
                                                  std::string_view("OM SYSTEM\0", 10), "FUJIFILM",
                                                  std::string_view("Apple iOS\0", 10)};
  // The size test must stand first: NikonNoteIsWhole copies from byte 10 on without checking that
  // the note is that long.
  if (StartsWith(makerNote, kHeaders[0])) return makerNote.size() > 18 && NikonNoteIsWhole(makerNote);
  return std::any_of(std::begin(kHeaders) + 1, std::end(kHeaders),
                     [&](std::string_view header) { return StartsWith(makerNote, header); });
}
