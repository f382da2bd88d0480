#pragma once
// The per-language tables behind Resources.h; each language keeps its own file, and the menu's
// structure its own.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "resources/Resources.h"
#include "resources/StringId.h"

// One text of a language: each language's file lists an entry for every id, in any order.
struct StringEntry {
  StringId id;
  std::string_view text;
};

// A language's texts by id; index 0 is entry 1.
struct StringTable {
  std::array<std::string_view, kStringCount> entries{};
};

// True when `entries` hold every id from 1 to kStringCount exactly once.
template <std::size_t N>
constexpr bool CoversEveryId(const StringEntry (&entries)[N]) {
  if (N != kStringCount) return false;
  std::array<bool, kStringCount> seen{};
  for (const StringEntry& entry : entries) {
    const int number = static_cast<int>(entry.id);
    if (number < 1 || number > kStringCount || seen[static_cast<std::size_t>(number - 1)]) return false;
    seen[static_cast<std::size_t>(number - 1)] = true;
  }
  return true;
}

template <std::size_t N>
constexpr StringTable IndexById(const StringEntry (&entries)[N]) {
  StringTable table;
  for (const StringEntry& entry : entries) table.entries[static_cast<std::size_t>(entry.id) - 1] = entry.text;
  return table;
}

// The menu bar in the same order for every language: a drop-down's text and its items, each a
// command and its text; a separator has command 0.
struct MenuEntry {
  int id = 0;
  StringId text = StringId::End;
};
inline constexpr MenuEntry kMenuSeparator{};

struct MenuColumn {
  StringId text;
  std::vector<MenuEntry> items;
};

const std::vector<MenuColumn>& MenuStructure();

const StringTable& EnglishStrings();
const StringTable& JapaneseStrings();
const DialogTemplate& EnglishAngleDialog();
const DialogTemplate& JapaneseAngleDialog();
const DialogTemplate& EnglishAboutDialog();
const DialogTemplate& JapaneseAboutDialog();
