#pragma once
// The directory entries of an EXIF block (a TIFF structure) found where they lie, so that a
// value can be changed in place: every other byte, the maker note and whatever its offsets
// point into included, stays where the camera put it.

#include <cstdint>
#include <optional>
#include <vector>

struct ExifEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t entryAt = 0;  // where the 12-byte entry starts
  std::size_t valueAt = 0;  // where its value starts (inside the entry when it fits in 4 bytes)
};

struct ExifLayout {
  bool bigEndian = false;
  std::vector<ExifEntry> ifd0, exif, ifd1;
  std::size_t ifd0NextAt = 0;  // where IFD0's link to IFD1 lies
};

// The layout of IFD0, its EXIF directory and IFD1; nothing when the header or IFD0 is not
// within the bytes. Entries whose values lie outside the bytes are left out.
std::optional<ExifLayout> ReadExifLayout(const std::vector<std::uint8_t>& exif);

const ExifEntry* FindExifEntry(const std::vector<ExifEntry>& entries, std::uint16_t tag);
std::uint32_t ReadExifWord(const std::vector<std::uint8_t>& exif, const ExifLayout& layout, std::size_t at, int bytes);
void WriteExifWord(std::vector<std::uint8_t>* exif, const ExifLayout& layout, std::size_t at, int bytes,
                   std::uint32_t value);
// The first value of a SHORT or LONG entry.
std::uint32_t ExifEntryNumber(const std::vector<std::uint8_t>& exif, const ExifLayout& layout, const ExifEntry& entry);

// Dots per inch from IFD0's XResolution and ResolutionUnit (inches when absent, or
// centimetres); 0 when the block states none or no unit.
float ExifResolutionDpi(const std::vector<std::uint8_t>& exif);

// The bytes of the maker note (EXIF tag 0x927C) of an EXIF block; empty when it has none.
std::vector<std::uint8_t> MakerNoteOf(const std::vector<std::uint8_t>& exif);
// True for a maker note whose offsets count from its own start or its own TIFF header, so that
// it stays valid wherever it is moved (Nikon type 3, Olympus, Fujifilm, Apple).
bool IsSelfContainedMakerNote(const std::vector<std::uint8_t>& makerNote);
