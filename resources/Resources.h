#pragma once
// Every text the user sees, the menu and the keyboard shortcuts, in English and Japanese.
// The language follows the user's locale (LC_ALL, then LC_MESSAGES, then LANG): Japanese when
// its language is "ja", English otherwise. The code never picks one by itself.

#include <optional>
#include <string>
#include <vector>

#include "resources/StringId.h"

enum class Language { English, Japanese };

// The language of the user's locale.
Language ActiveLanguage();
// Tests pin the language; nullopt returns to the locale's choice.
void SetLanguageForTesting(std::optional<Language> language);
// The same for programs whose texts are an interface: spindra-cli's messages stay English so
// that scripts can rely on them.
void PinLanguage(std::optional<Language> language);

// String-table entry `id` of the active language; empty for an id outside the table.
std::string LoadResString(StringId id);

// Command ids shared by the menu and the shortcuts.
enum CommandId : int {
  kCmdOpen = 100,
  kCmdSave = 101,  // saves under the current name
  kCmdSaveAs = 102,
  kCmdExit = 103,
  kCmdOpenRecent = 104,     // the Open Recent submenu; its items are made from the list
  kCmdNextPicture = 105,    // the next picture file of the open one's folder
  kCmdPreviousPicture = 106,
  kCmdRecentFile1 = 110,    // ... kCmdRecentFile1 + kMaxRecentFiles - 1: the list's entries
  kCmdClearRecent = 120,
  kCmdUndo = 150,
  kCmdRedo = 151,
  kCmdRotateByAngle = 200,
  kCmdRotateMinus01 = 201,
  kCmdRotateMinus1 = 202,
  kCmdRotateMinus10 = 203,
  kCmdRotateMinus30 = 204,
  kCmdRotateMinus90 = 206,
  kCmdRotatePlus01 = 207,
  kCmdRotatePlus1 = 208,
  kCmdRotatePlus10 = 209,
  kCmdRotatePlus30 = 210,
  kCmdRotatePlus90 = 212,
  kCmdZoom25 = 300,
  kCmdZoom50 = 301,
  kCmdZoom100 = 302,
  kCmdZoom150 = 303,
  kCmdZoom200 = 304,
  kCmdZoomIn = 305,
  kCmdZoomOut = 306,
  kCmdFitToWindow = 307,
  kCmdGrow = 400,
  kCmdBackgroundColor = 401,
  kCmdTransparent = 402,
  kCmdCropToFit = 403,
  kCmdStraightenByLine = 404,
  kCmdAutoLevel = 405,
  kCmdBilinear = 406,
  kCmdSharp = 407,
  kCmdShowGrid = 320,
  kCmdAbout = 500,
};

// One entry of a drop-down: a command, or a separator (id 0, empty text). Texts keep their
// '&' mnemonic and their "\t" key text as the menu shows them.
struct MenuItem {
  int id = 0;
  std::string text;
};

struct MenuDropDown {
  std::string text;
  std::vector<MenuItem> items;
};

// The menu bar of the active language, drop-downs and items in order.
const std::vector<MenuDropDown>& MainMenu();

enum class AccelKey { O, S, A, I, U, G, B, F, L, E, Left, Right, Up, Down, F1, Zero, Z, Y, PageDown, PageUp };

struct Accelerator {
  AccelKey key;
  bool ctrl = false;
  bool shift = false;
  int command = 0;
};

// The one shortcut table, for both languages.
const std::vector<Accelerator>& AcceleratorTable();

enum class DialogControlKind {
  Label,          // left-aligned static text that starts a group
  Edit,           // bordered, tab stop, left-aligned, no horizontal auto-scroll
  DefaultButton,  // tab stop
  Button,         // tab stop
  Icon,           // shows the program's icon
};

// Texts and layout of a dialog control, positions and sizes in dialog units.
struct DialogControl {
  int id = -1;  // -1: never addressed by the code
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  DialogControlKind kind = DialogControlKind::Label;
};

struct DialogTemplate {
  std::string caption;
  int width = 0, height = 0;
  std::string fontName;
  int fontPoints = 0;
  std::vector<DialogControl> controls;
};

// Dialog 1 (the angle) and 2 (About) of the active language; the control ids are those the
// code addresses: 1152 the angle field, 1 OK, 2 Cancel.
const DialogTemplate& AngleDialog();
const DialogTemplate& AboutDialog();

// The contact address shown in the About box.
std::string ContactAddress();

// The control ids the dialogs' code addresses.
inline constexpr int kDialogOkId = 1;
inline constexpr int kDialogCancelId = 2;
inline constexpr int kAngleFieldId = 1152;

// The same tables for a given language, whatever the locale says (the window builds its menu
// from the active one; tests compare both).
std::string LoadResString(Language language, StringId id);
const std::vector<MenuDropDown>& MainMenu(Language language);
const DialogTemplate& AngleDialog(Language language);
const DialogTemplate& AboutDialog(Language language);

// The language a locale name such as "ja_JP.UTF-8" asks for.
Language LanguageFromLocaleName(const std::string& name);
