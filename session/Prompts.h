#pragma once
// How the flows talk to the user. The desktop program answers with Qt dialogs; tests and
// spindra-cli answer from a script.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "session/AppState.h"
#include "platform/Bitmap.h"

// The answers to "Save changes to ...?".
enum class SaveChangesAnswer { Save, Discard, Cancel };

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Error icon and an OK button.
  virtual void ShowError(const std::string& text) = 0;
  // The same with a second line that says why, in the window's language. spindra-cli, which
  // prints its own reason line, shows the first line alone.
  virtual void ShowErrorWithReason(const std::string& text, const std::string& reason) {
    ShowError(reason.empty() ? text : text + "\n" + reason);
  }
  // A file that ends early: `text` says how much of it was read (warning icon, OK). True when
  // what was read is opened as the picture; false refuses the file.
  virtual bool KeepDamagedPicture(const std::string& text) = 0;
  // Warning icon with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // The colour chooser titled `title`, starting from `initial` (kNoColor: none); the colour
  // the user confirmed, or nullopt when cancelled. The custom colours are kept in `customColors`.
  virtual std::optional<ColorRef> ChooseColor(ColorRef initial, std::array<ColorRef, 16>& customColors,
                                              const std::string& title) = 0;
  // The question before unsaved changes would be lost, with Save, Discard and Cancel.
  virtual SaveChangesAnswer AskSaveChanges(const std::string& text) = 0;
  // The Open dialog; `filterIndex` counts pairs from 1. Nullopt when cancelled.
  virtual std::optional<std::string> AskOpenPath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                                 int filterIndex, const std::string& defaultSuffix) = 0;
  // The Save As dialog, asking before it overwrites a file. Nullopt when cancelled.
  virtual std::optional<std::string> AskSavePath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                                 int filterIndex, const std::string& defaultSuffix) = 0;
};
