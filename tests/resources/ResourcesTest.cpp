/*
 * Checks the texts, menus, accelerators and dialogs in English and Japanese against literal
 * copies, and how the active language is chosen. The language comes from the locale variables
 * unless a test pins one, so tests that depend on it change the environment through a guard object
 * and release the pin. The others pass the language explicitly and do not depend on the locale.
 * Menus and accelerators are also checked against each other, since the key shown beside an item
 * is plain text that nothing else here ties to the key table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "resources/Resources.h"
#include "resources/TextFormat.h"

namespace {

// Sets or clears the three locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
 public:
  // A null argument clears its variable, while an empty string sets it to empty, a case the
  // language choice treats on its own. The old values are copied into strings before anything is
  // set, because a later `setenv` may invalidate what `getenv` returned.
  LocaleEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    Set("LC_ALL", lcAll);
    Set("LC_MESSAGES", lcMessages);
    Set("LANG", lang);
  }
  // A variable that was unset before is unset again, not left behind as an empty one.
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // `nullopt` records that the variable was not set, as distinct from set to an empty text.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ResourcesTest, LanguageFollowsTheFirstLocaleVariableThatIsSet) {
  // Releases any pinned language, which would otherwise hide the environment in every case below.
  SetLanguageForTesting(std::nullopt);
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  // The first variable with a non-empty value decides alone, in the order LC_ALL, LC_MESSAGES,
  // LANG. LC_ALL "C" therefore gives English even when both others ask for Japanese. The language
  // code must be exactly "ja": "ja.eucJP" counts, but "jam_JM", which merely begins with the same
  // letters, does not.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::English},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
      {nullptr, nullptr, "ja", Language::Japanese},
      {nullptr, nullptr, "ja.eucJP", Language::Japanese},
      {nullptr, nullptr, "jam_JM", Language::English},
      {nullptr, nullptr, "C", Language::English},
      {nullptr, nullptr, "POSIX", Language::English},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Language::Japanese},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", Language::English},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::English},
      {"ja_JP.UTF-8", "C", "C", Language::Japanese},
      // An empty variable does not decide; the next one does.
      {"", "", "ja_JP.UTF-8", Language::Japanese},
      {"", "ja_JP", "C", Language::Japanese},
  };
  for (const Case& c : cases) {
    // Lives for one turn of the loop, so each case starts from the original environment.
    // `ActiveLanguage` must look at the variables on every call for this to work; a language
    // remembered from the first case would fail the later ones.
    LocaleEnvironment environment(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(ActiveLanguage(), c.expected) << (c.lcAll ? c.lcAll : "-") << " / "
                                            << (c.lcMessages ? c.lcMessages : "-") << " / "
                                            << (c.lang ? c.lang : "-");
  }
}

TEST(ResourcesTest, PinnedLanguageOverridesTheLocaleUntilReleased) {
  LocaleEnvironment environment(nullptr, nullptr, "ja_JP.UTF-8");
  // The locale asks for Japanese, so an English text can only come from the pin.
  SetLanguageForTesting(Language::English);
  EXPECT_EQ(LoadResString(StringId::OpenFailed), "Cannot open file.");
  // Besides showing that the locale counts again, this leaves no pin behind for later tests.
  SetLanguageForTesting(std::nullopt);
  EXPECT_EQ(LoadResString(StringId::OpenFailed), "ファイルを開けませんでした。");
}

// The texts with numbers and names, filled in: the Japanese names the count of rows first.
TEST(ResourcesTest, FilledTextsInBothLanguages) {
  struct Case {
    StringId id;
    std::initializer_list<ResTextArg> args;
    const char* english;
    const char* japanese;
  };
  // The arguments keep one order for both languages, and numbered directives pick them. With {6,
  // 10} the English text shows 6 and then 10, the Japanese 10 and then 6.
  const Case cases[] = {
      {StringId::FileDamagedRows, {6, 10}, "The file is damaged: only 6 of 10 rows could be read.",
       "ファイルが壊れています。10 行のうち 6 行だけを読み込みました。"},
      {StringId::FileDamagedIncomplete, {}, "The file is damaged: the picture is incomplete.",
       "ファイルが壊れています。画像の一部が欠けています。"},
      {StringId::StatusOpening, {std::string("photo.jpg")}, "Opening photo.jpg\u2026", "photo.jpg を開いています\u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatResText(LoadResString(Language::English, c.id), c.args), c.english);
    EXPECT_EQ(FormatResText(LoadResString(Language::Japanese, c.id), c.args), c.japanese);
  }
  // A numbered directive without its argument stays as it stands.
  EXPECT_EQ(FormatResText("%3$d of %1$d", {1, 2}), "%3$d of 1");
}

TEST(ResourcesTest, StringTableEntriesInBothLanguages) {
  struct Case {
    int number;  // the entry's place in the tables, which the names must keep
    StringId id;
    const char* english;
    const char* japanese;
  };
  // The texts are compared as stored, with their directives unfilled, so "%d%%" stays as it is.
  // The numbers jump from 23 to 30; the entries between are covered only by the loop below, which
  // asks for a non-empty text.
  const Case cases[] = {
      {1, StringId::AppTitle, "Spindra by Morvane", "Spindra by Morvane"},
      {2, StringId::TitleWithFile, "%s - Spindra by Morvane", "%s - Spindra by Morvane"},
      {3, StringId::OpenFilterPictures, "Pictures (*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png)",
       "画像 (*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff)"},
      {4, StringId::OpenFilterPicturesPatterns, "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png",
       "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff"},
      {5, StringId::OpenFilterAll, "All Files (*.*)", "すべてのファイル (*.*)"},
      {6, StringId::OpenFilterAllPatterns, "*.*", "*.*"},
      {7, StringId::BmpFilter, "BMP (*.bmp)", "BMP (*.bmp)"},
      {8, StringId::BmpFilterPatterns, "*.bmp", "*.bmp"},
      {9, StringId::GifFilter, "GIF (*.gif)", "GIF (*.gif)"},
      {10, StringId::GifFilterPatterns, "*.gif", "*.gif"},
      {11, StringId::JpegFilter, "JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)", "JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)"},
      {12, StringId::JpegFilterPatterns, "*.jpg;*.jpeg;*.jpe;*.jfif", "*.jpg;*.jpeg;*.jpe;*.jfif"},
      {13, StringId::PngFilter, "PNG (*.png)", "PNG (*.png)"},
      {14, StringId::PngFilterPatterns, "*.png", "*.png"},
      {15, StringId::StatusAngleZoom, "Currently %.2lf Degree(s) Rotated. Zoom Rate %d%%", "現在の角度 %.2lf 度、ズーム倍率%d％"},
      {16, StringId::StatusReady, "Ready", "準備完了"},
      {17, StringId::OpenFailed, "Cannot open file.", "ファイルを開けませんでした。"},
      {18, StringId::SaveFailed, "Cannot save file.", "ファイルを保存できませんでした。"},
      {19, StringId::GifColorLossQuestion, "Saving into this format may cause some loss of color information.\nDo you want to continue?",
       "この形式にすると、色彩の情報が失われる可能性があります。\n続行しますか？"},
      {20, StringId::BackgroundColorTitle, "Input Background Color", "背景色の設定"},
      {21, StringId::GifTransparentTitle, "Input GIF's Transparent Color", "GIFの透過色を設定してください"},
      {22, StringId::TiffFilter, "TIFF (*.tif;*.tiff)", "TIFF (*.tif;*.tiff)"},
      {23, StringId::TiffFilterPatterns, "*.tif;*.tiff", "*.tif;*.tiff"},
      {30, StringId::TurnTooLarge, "The turned picture is too large for this machine.",
       "回転後の画像が大きすぎるため表示できません。"},
      {31, StringId::LineModePrompt, "Draw a line along something that should be level or upright.",
       "水平または垂直にしたい線に沿ってドラッグしてください。"},
      {32, StringId::LineAngleStatus, "Line %.2lf Degree(s)", "線の角度 %.2lf 度"},
      {33, StringId::NoLevelFound, "No clear horizon or vertical found.", "水平・垂直の基準が見つかりませんでした。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.id), c.number);
    EXPECT_EQ(LoadResString(Language::English, c.id), c.english) << c.number;
    EXPECT_EQ(LoadResString(Language::Japanese, c.id), c.japanese) << c.number;
  }
  ASSERT_GE(kStringCount, 23);
  // Runs over every number up to the count, so an entry added in one language but left empty in
  // the other is caught here.
  for (int id = 1; id <= kStringCount; ++id) {
    EXPECT_FALSE(LoadResString(Language::English, static_cast<StringId>(id)).empty()) << id;
    EXPECT_FALSE(LoadResString(Language::Japanese, static_cast<StringId>(id)).empty()) << id;
  }
  // Numbers just outside either end, and far beyond, must give an empty text and not read past the
  // table.
  for (int id : {0, -1, kStringCount + 1, 1000})
    EXPECT_EQ(LoadResString(Language::English, static_cast<StringId>(id)), "") << id;
}

// Flattens the menu into one list of ids. The -1 after each drop-down makes the borders part of
// the comparison, so an item that moves from the end of one drop-down to the start of the next
// changes the list.
std::vector<int> MenuIds(Language language) {
  std::vector<int> ids;
  for (const MenuDropDown& dropDown : MainMenu(language)) {
    for (const MenuItem& item : dropDown.items) ids.push_back(item.id);
    ids.push_back(-1);  // marks the end of a drop-down
  }
  return ids;
}

TEST(ResourcesTest, MenuHasTheSameItemsInOrderInBothLanguages) {
  // A 0 is a separator. The ids are the command numbers, and one list serves both languages, so a
  // translation can change the texts but neither the order nor the grouping.
  const std::vector<int> expected{
      100, 101, 102, 104, 105, 106, 0, 103, -1,                           // File
      150, 151, -1,                                                       // Edit
      305, 306, 0, 300, 301, 302, 303, 304, 0, 307, 320, -1,              // Zoom
      201, 207, 202, 208, 203, 209, 204, 210, 206, 212, 0, 200, 0, 400,   // Rotate
      0, 403, 0, 404, 405, 0, 406, 407, -1,
      402, 401, -1,                                                       // Background
      500, -1,                                                            // Help
  };
  EXPECT_EQ(MenuIds(Language::English), expected);
  EXPECT_EQ(MenuIds(Language::Japanese), expected);

  const auto& english = MainMenu(Language::English);
  const auto& japanese = MainMenu(Language::Japanese);
  const char* englishTitles[] = {"&File", "&Edit", "&Zoom", "&Rotate", "&Background", "&Help"};
  const char* japaneseTitles[] = {"ファイル(&F)", "編集(&E)", "ズーム(&Z)", "回転(&R)", "背景(&B)", "ヘルプ(&H)"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(english[i].text, englishTitles[i]);
    EXPECT_EQ(japanese[i].text, japaneseTitles[i]);
  }
  for (const auto* menu : {&english, &japanese}) {
    for (const MenuDropDown& dropDown : *menu) {
      // Text is empty exactly when the id is 0: a separator carries no text, and a command must
      // have one.
      for (const MenuItem& item : dropDown.items) EXPECT_EQ(item.id == 0, item.text.empty()) << item.text;
    }
  }
  // The `&` stands before the letter that picks the item from the keyboard, and the tab divides
  // the label from its key text. The key test below relies on that tab.
  EXPECT_EQ(english[0].items[1].text, "&Save\tCtrl+S");
  EXPECT_EQ(japanese[0].items[1].text, "上書き保存(&S)\tCtrl+S");
  EXPECT_EQ(english[0].items[2].text, "Save &As...\tShift+Ctrl+S");
  EXPECT_EQ(japanese[0].items[3].text, "最近使ったファイル(&R)");
  EXPECT_EQ(english[0].items[4].text, "&Next Picture\tPgDown");
  EXPECT_EQ(japanese[0].items[4].text, "次の画像(&N)\tPgDown");
  EXPECT_EQ(english[0].items[5].text, "&Previous Picture\tPgUp");
  EXPECT_EQ(japanese[0].items[5].text, "前の画像(&P)\tPgUp");
  EXPECT_EQ(english[2].items.end()[-2].text, "&Fit to Window\tCtrl+0");
  EXPECT_EQ(japanese[2].items.end()[-2].text, "ウィンドウに合わせる(&F)\tCtrl+0");
  EXPECT_EQ(english[2].items.back().text, "Show G&rid");
  EXPECT_EQ(japanese[2].items.back().text, "グリッドを表示(&R)");
  // Counted from the end, separators included: -7 is 403, -6 a separator, -5 and -4 are 404 and
  // 405, -3 a separator, and -2 and -1 are 406 and 407. An item added at the end of this drop-down
  // shifts all of them.
  const std::vector<MenuItem>& rotate = english[3].items;
  EXPECT_EQ(rotate.end()[-7].text, "Crop to &Fit\tCtrl+F");
  EXPECT_EQ(rotate.end()[-5].text, "Straighten by &Line...\tCtrl+L");
  EXPECT_EQ(rotate.end()[-4].text, "Auto Le&vel\tCtrl+E");
  EXPECT_EQ(rotate.end()[-2].text, "&Bilinear Interpolation");
  EXPECT_EQ(rotate.end()[-1].text, "&Sharp Interpolation");
  const std::vector<MenuItem>& kaiten = japanese[3].items;
  EXPECT_EQ(kaiten.end()[-7].text, "余白を切り取る(&F)\tCtrl+F");
  EXPECT_EQ(kaiten.end()[-5].text, "線を引いて傾きを補正(&L)...\tCtrl+L");
  EXPECT_EQ(kaiten.end()[-4].text, "傾きを自動補正(&V)\tCtrl+E");
  EXPECT_EQ(kaiten.end()[-2].text, "バイリニア補間(&B)");
  EXPECT_EQ(kaiten.end()[-1].text, "シャープ補間(&S)");
  EXPECT_EQ(english[3].items[0].text, "-0.1 Degree\tShift+Ctrl+Left");
  EXPECT_EQ(japanese[3].items[7].text, "+30度\tShift+Ctrl+↓");
  EXPECT_EQ(japanese[4].items[0].text, "背景を透明にする(&T)");
}

// Writes an accelerator as the menus do: Shift, then Ctrl, then the key. Shift and Ctrl with the
// left arrow gives "Shift+Ctrl+Left" in English and "Shift+Ctrl+←" in Japanese; only the arrows
// differ between the languages.
std::string KeyText(const Accelerator& accelerator, Language language) {
  static const std::map<AccelKey, std::string> names{
      {AccelKey::O, "O"}, {AccelKey::S, "S"}, {AccelKey::A, "A"}, {AccelKey::I, "I"},
      {AccelKey::U, "U"}, {AccelKey::G, "G"}, {AccelKey::B, "B"}, {AccelKey::F1, "F1"}, {AccelKey::Zero, "0"},
      {AccelKey::F, "F"}, {AccelKey::L, "L"}, {AccelKey::E, "E"}, {AccelKey::Z, "Z"}, {AccelKey::Y, "Y"},
      {AccelKey::PageDown, "PgDown"}, {AccelKey::PageUp, "PgUp"},
  };
  static const std::map<AccelKey, std::pair<std::string, std::string>> arrows{
      {AccelKey::Left, {"Left", "←"}},
      {AccelKey::Right, {"Right", "→"}},
      {AccelKey::Up, {"Up", "↑"}},
      {AccelKey::Down, {"Down", "↓"}},
  };
  std::string text = accelerator.shift ? "Shift+" : "";
  if (accelerator.ctrl) text += "Ctrl+";
  const auto arrow = arrows.find(accelerator.key);
  if (arrow != arrows.end()) {
    text += language == Language::English ? arrow->second.first : arrow->second.second;
  } else {
    // `at` throws for a key that neither map knows, so a new `AccelKey` must be added to one of
    // them before the menu test can pass.
    text += names.at(accelerator.key);
  }
  return text;
}

// The key text the menu shows must be the key that really runs the command.
TEST(ResourcesTest, MenuKeyTextsMatchTheAcceleratorTable) {
  const auto& table = AcceleratorTable();
  ASSERT_EQ(table.size(), 26u);
  std::set<int> commands;
  for (const Accelerator& accelerator : table) commands.insert(accelerator.command);
  // The 26 entries must run 25 different commands. A second key for any other command, or a
  // command entered twice by mistake, breaks the count.
  EXPECT_EQ(commands.size(), table.size() - 1) << "one key per command, but Redo has two";

  for (Language language : {Language::English, Language::Japanese}) {
    // Maps each command to the key text after its tab. Entries are struck off as the accelerators
    // are matched, so what remains at the end is key text that no accelerator backs.
    std::map<int, std::string> shown;
    for (const MenuDropDown& dropDown : MainMenu(language)) {
      for (const MenuItem& item : dropDown.items) {
        const std::size_t tab = item.text.find('\t');
        if (tab != std::string::npos) shown[item.id] = item.text.substr(tab + 1);
      }
    }
    for (const Accelerator& accelerator : table) {
      if (accelerator.command == kCmdAbout) {
        EXPECT_EQ(shown.count(kCmdAbout), 0u) << "F1 is not shown in the menu";
        continue;
      }
      // The Z entry has already to account for Redo's shown text; comparing this one too would
      // need a second text in the menu.
      if (accelerator.key == AccelKey::Y) continue;  // Redo's second key, shown nowhere
      // Redo's key text names Ctrl first, as it is commonly written.
      const std::string expected =
          accelerator.command == kCmdRedo ? "Ctrl+Shift+Z" : KeyText(accelerator, language);
      // Indexing adds an empty text for a command the menu shows without a key, so the comparison
      // fails with the command's number instead of reading a missing entry.
      EXPECT_EQ(shown[accelerator.command], expected) << accelerator.command;
      shown.erase(accelerator.command);
    }
    // The only key text without an accelerator entry is the system's own close key.
    ASSERT_EQ(shown.size(), 1u);
    // The assertion on the size above must come first, as `begin()` of an empty map may not be
    // dereferenced.
    EXPECT_EQ(shown.begin()->first, kCmdExit);
    EXPECT_EQ(shown.begin()->second, "Alt+F4");
  }
}

TEST(ResourcesTest, DialogTemplates) {
  const DialogTemplate& english = AngleDialog(Language::English);
  EXPECT_EQ(english.caption, "Enter Angle");
  EXPECT_EQ(english.width, 135);
  EXPECT_EQ(english.fontName, "MS Shell Dlg");
  EXPECT_EQ(english.fontPoints, 8);
  const DialogTemplate& japanese = AngleDialog(Language::Japanese);
  EXPECT_EQ(japanese.caption, "角度の入力");
  EXPECT_EQ(japanese.width, 125);
  EXPECT_EQ(japanese.fontPoints, 9);

  for (const DialogTemplate* dialog : {&english, &japanese}) {
    // An assertion that stops the test, because the controls are then reached by position: 1 is
    // the angle field, 3 the OK button and 4 Cancel. A control inserted before them would shift
    // these places.
    ASSERT_EQ(dialog->controls.size(), 5u);
    const DialogControl& field = dialog->controls[1];
    EXPECT_EQ(field.id, kAngleFieldId);
    EXPECT_EQ(field.kind, DialogControlKind::Edit);
    EXPECT_EQ(field.height, 14);
    EXPECT_EQ(dialog->controls[3].id, kDialogOkId);
    EXPECT_EQ(dialog->controls[3].kind, DialogControlKind::DefaultButton);
    EXPECT_EQ(dialog->controls[4].id, kDialogCancelId);
  }
  // The layouts differ by language: the Japanese dialog is 10 units narrower, yet its field starts
  // 5 units further right.
  EXPECT_EQ(english.controls[1].x, 40);
  EXPECT_EQ(japanese.controls[1].x, 45);
  EXPECT_EQ(japanese.controls[4].text, "キャンセル");

  for (Language language : {Language::English, Language::Japanese}) {
    const DialogTemplate& about = AboutDialog(language);
    EXPECT_EQ(about.width, 150);
    EXPECT_EQ(about.height, 90);
    ASSERT_EQ(about.controls.size(), 3u);
    EXPECT_EQ(about.controls[0].kind, DialogControlKind::Icon);
    EXPECT_EQ(about.controls[1].text, ContactAddress());
    EXPECT_EQ(about.controls[2].id, kDialogOkId);
  }
  EXPECT_EQ(AboutDialog(Language::English).caption, "About Spindra");
  EXPECT_EQ(AboutDialog(Language::Japanese).caption, "Spindra について");
  // Asks only for an `@`, so the address can change without touching this test.
  EXPECT_NE(ContactAddress().find('@'), std::string::npos);
}

}  // namespace
