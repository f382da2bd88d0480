#pragma once
// The per-language tables behind Resources.h; each language keeps its own file.

#include <string_view>

#include "resources/Resources.h"
#include "resources/StringId.h"

// The entries in the order of StringId; index 0 is entry 1.
struct StringTable {
  std::string_view entries[kStringCount];
};

const StringTable& EnglishStrings();
const StringTable& JapaneseStrings();
const std::vector<MenuDropDown>& EnglishMenu();
const std::vector<MenuDropDown>& JapaneseMenu();
const DialogTemplate& EnglishAngleDialog();
const DialogTemplate& JapaneseAngleDialog();
const DialogTemplate& EnglishAboutDialog();
const DialogTemplate& JapaneseAboutDialog();
