#pragma once
// A window and a user that keep a record of what the flows asked of them.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/Prompts.h"
#include "session/AppState.h"

class RecordingView : public ViewHost {
 public:
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void CanvasLayoutChanged() override { ++layoutChanges; }
  void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
  void BeginBusy() override {
    ++busyDepth;
    ++busyCalls;
  }
  void EndBusy() override { --busyDepth; }

  std::vector<std::string> statusTexts;
  std::vector<std::string> titles;
  int layoutChanges = 0;
  int busyDepth = 0;  // 0 again when every Begin was ended
  int busyCalls = 0;
};

// Answers from a script and records every question. An unexpected question fails the test
// through the record: its answers default to "no" and "cancel".
class ScriptedPrompts : public Prompts {
 public:
  struct FileDialog {
    std::string initialPath;
    std::vector<FileFilter> filters;
    int filterIndex = 0;
    std::string defaultSuffix;
  };
  struct ColorQuestion {
    ColorRef initial = kNoColor;
    std::string title;
  };

  void ShowError(const std::string& text) override {
    errors.push_back(text);
    if (view) busyDuringPrompt |= view->busyDepth != 0;
  }
  SaveChangesAnswer AskSaveChanges(const std::string& text) override {
    saveChangesQuestions.push_back(text);
    return saveChangesAnswer;
  }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    if (view) busyDuringPrompt |= view->busyDepth != 0;
    return yes;
  }
  bool ChooseColor(ColorRef* color, std::array<ColorRef, 16>&, const std::string& title) override {
    colorQuestions.push_back({*color, title});
    if (!colorAnswer) return false;
    *color = *colorAnswer;
    return true;
  }
  std::optional<std::string> AskOpenPath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                         int filterIndex, const std::string& defaultSuffix) override {
    openDialogs.push_back({initialPath, filters, filterIndex, defaultSuffix});
    return pathAnswer;
  }
  std::optional<std::string> AskSavePath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                         int filterIndex, const std::string& defaultSuffix) override {
    saveDialogs.push_back({initialPath, filters, filterIndex, defaultSuffix});
    return pathAnswer;
  }

  // Script.
  bool yes = true;
  std::optional<ColorRef> colorAnswer;
  std::optional<std::string> pathAnswer;
  RecordingView* view = nullptr;  // when set, prompts shown under the wait cursor are noted

  // Record.
  std::vector<std::string> errors;
  std::vector<std::string> questions;
  std::vector<std::string> saveChangesQuestions;
  SaveChangesAnswer saveChangesAnswer = SaveChangesAnswer::Cancel;
  std::vector<ColorQuestion> colorQuestions;
  std::vector<FileDialog> openDialogs;
  std::vector<FileDialog> saveDialogs;
  bool busyDuringPrompt = false;
};
