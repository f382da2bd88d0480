/*
 * Picks the language and serves the texts, menus, dialogs and shortcuts of the per-language
 * tables. The calls without a Language ask ActiveLanguage anew and pass its answer to the overload
 * that takes one. A pinned language goes before the environment. The pin is the one state here
 * that changes after it is built, so pin before building windows: a menu or dialog reference
 * fetched earlier stays in its old language.
 */
#include "resources/Resources.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "resources/detail/ResourceTables.h"

namespace {

// -1: follow the locale; otherwise the pinned Language.
std::atomic<int> pinnedLanguage{-1};

const StringTable& Strings(Language language) {
  return language == Language::Japanese ? JapaneseStrings() : EnglishStrings();
}

}  // namespace

Language LanguageFromLocaleName(const std::string& name) {
  // "ja", "ja_JP", "ja_JP.UTF-8", "ja.eucJP", "ja@modifier": the language part ends at the first
  // '_', '.' or '@'.
  const std::size_t end = name.find_first_of("_.@");
  // Without a separator `end` is npos and substr keeps the whole name. The part must equal "ja"
  // exactly, so "jav_ID" and "JA_JP" both give English.
  return name.substr(0, end) == "ja" ? Language::Japanese : Language::English;
}

Language ActiveLanguage() {
  // Loaded once into a local, so the test and the cast see the same value even if another thread
  // pins in between.
  const int pinned = pinnedLanguage.load();
  if (pinned >= 0) return static_cast<Language>(pinned);
  // The order in which the C library and Qt consult the environment for messages; the first
  // variable that is set and not empty decides.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable with a value ends the search even if it does not name Japanese:
    // LC_ALL="C" with LANG="ja_JP.UTF-8" gives English.
    if (value != nullptr && value[0] != '\0') return LanguageFromLocaleName(value);
  }
  return Language::English;
}

void PinLanguage(std::optional<Language> language) {
  // Language counts from 0 (English 0, Japanese 1), so -1 cannot be mistaken for a pinned one. A
  // new Language must keep to values of 0 and up.
  pinnedLanguage.store(language ? static_cast<int>(*language) : -1);
}

void SetLanguageForTesting(std::optional<Language> language) { PinLanguage(language); }

std::string LoadResString(Language language, StringId id) {
  const int number = static_cast<int>(id);
  // Ids count from 1 and the array from 0, so id 1 reads entries[0]. The check keeps 0 and End,
  // which is kStringCount + 1, from indexing outside the array.
  if (number < 1 || number > kStringCount) return {};
  return std::string(Strings(language).entries[number - 1]);
}

std::string LoadResString(StringId id) { return LoadResString(ActiveLanguage(), id); }

namespace {

// Turns the id structure into texts of one language. Separators keep id 0 and get an empty text,
// which is how users of the menu tell them from commands.
std::vector<MenuDropDown> BuildMenu(Language language) {
  std::vector<MenuDropDown> menu;
  for (const MenuColumn& column : MenuStructure()) {
    MenuDropDown dropDown{LoadResString(language, column.text), {}};
    for (const MenuEntry& item : column.items)
      dropDown.items.push_back({item.id, item.id == 0 ? std::string() : LoadResString(language, item.text)});
    menu.push_back(std::move(dropDown));
  }
  return menu;
}

}  // namespace

const std::vector<MenuDropDown>& MainMenu(Language language) {
  // Both menus are built on the first call, whichever language it asks for, and do not change
  // afterwards. Switching the language therefore only selects the other vector.
  static const std::vector<MenuDropDown> english = BuildMenu(Language::English);
  static const std::vector<MenuDropDown> japanese = BuildMenu(Language::Japanese);
  return language == Language::Japanese ? japanese : english;
}
const std::vector<MenuDropDown>& MainMenu() { return MainMenu(ActiveLanguage()); }

const DialogTemplate& AngleDialog(Language language) {
  return language == Language::Japanese ? JapaneseAngleDialog() : EnglishAngleDialog();
}
const DialogTemplate& AngleDialog() { return AngleDialog(ActiveLanguage()); }

const DialogTemplate& AboutDialog(Language language) {
  return language == Language::Japanese ? JapaneseAboutDialog() : EnglishAboutDialog();
}
const DialogTemplate& AboutDialog() { return AboutDialog(ActiveLanguage()); }

const std::vector<Accelerator>& AcceleratorTable() {
  // Fields are key, ctrl, shift and command. Shift alone parts some pairs: Ctrl+S saves,
  // Ctrl+Shift+S is Save As. The menu texts carry their own key text, so a key changed here must
  // be changed in each language's texts too.
  static const std::vector<Accelerator> table{
      {AccelKey::O, true, false, kCmdOpen},
      {AccelKey::S, true, false, kCmdSave},
      {AccelKey::S, true, true, kCmdSaveAs},
      {AccelKey::A, true, false, kCmdRotateByAngle},
      {AccelKey::Left, true, true, kCmdRotateMinus01},
      {AccelKey::Right, true, true, kCmdRotatePlus01},
      {AccelKey::Left, true, false, kCmdRotateMinus1},
      {AccelKey::Right, true, false, kCmdRotatePlus1},
      {AccelKey::Up, true, false, kCmdRotateMinus10},
      {AccelKey::Down, true, false, kCmdRotatePlus10},
      {AccelKey::Up, true, true, kCmdRotateMinus30},
      {AccelKey::Down, true, true, kCmdRotatePlus30},
      {AccelKey::I, true, false, kCmdZoomIn},
      {AccelKey::U, true, false, kCmdZoomOut},
      {AccelKey::Zero, true, false, kCmdFitToWindow},
      {AccelKey::G, true, false, kCmdGrow},
      {AccelKey::F, true, false, kCmdCropToFit},
      {AccelKey::L, true, false, kCmdStraightenByLine},
      {AccelKey::E, true, false, kCmdAutoLevel},
      {AccelKey::B, true, false, kCmdBackgroundColor},
      {AccelKey::F1, false, false, kCmdAbout},
      {AccelKey::Z, true, false, kCmdUndo},
      {AccelKey::Z, true, true, kCmdRedo},
      {AccelKey::Y, true, false, kCmdRedo},  // the other common key for it, shown nowhere
      {AccelKey::PageDown, false, false, kCmdNextPicture},
      {AccelKey::PageUp, false, false, kCmdPreviousPicture},
  };
  return table;
}

std::string ContactAddress() { return "spindra@morvane.example"; }
