#pragma once
// Prompts answered from a script, for spindra-cli, tests and benchmarks. No dialog is shown:
// every question gets the scripted answer and is kept in the record, so a test can tell what
// the flows asked and an unexpected question shows there.

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/Prompts.h"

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

  // Yes to the yes/no question; Cancel to the unsaved-changes question; the colour question
  // and the file dialogs are cancelled.
  ScriptedPrompts() = default;
  // spindra-cli's answers: `answer` to the yes/no question and to the colour question (which
  // then confirms the colour as it stands), and Discard to the unsaved-changes question: a
  // script holds no changes worth keeping beyond the file it writes. Errors are also printed
  // to `errorStream`.
  explicit ScriptedPrompts(bool answer, std::FILE* errorStream = nullptr)
      : yes(answer), keepColor(answer), saveChangesAnswer(SaveChangesAnswer::Discard), errorStream_(errorStream) {}

  void ShowError(const std::string& text) override {
    NoteBusy();
    errors.push_back(text);
    if (errorStream_ != nullptr) std::fprintf(errorStream_, "%s\n", text.c_str());
  }
  bool KeepDamagedPicture(const std::string& text) override {
    NoteBusy();
    damageNotices.push_back(text);
    return keepDamaged;
  }
  bool AskYesNo(const std::string& text) override {
    NoteBusy();
    questions.push_back(text);
    return yes;
  }
  SaveChangesAnswer AskSaveChanges(const std::string& text) override {
    NoteBusy();
    saveChangesQuestions.push_back(text);
    return Next(saveChangesAnswers, saveChangesAnswer);
  }
  std::optional<ColorRef> ChooseColor(ColorRef initial, std::array<ColorRef, 16>&, const std::string& title) override {
    NoteBusy();
    colorQuestions.push_back({initial, title});
    if (colorAnswer) return colorAnswer;
    if (keepColor) return initial;
    return std::nullopt;
  }
  std::optional<std::string> AskOpenPath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                         int filterIndex, const std::string& defaultSuffix) override {
    NoteBusy();
    openDialogs.push_back({initialPath, filters, filterIndex, defaultSuffix});
    return Next(pathAnswers, pathAnswer);
  }
  std::optional<std::string> AskSavePath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                         int filterIndex, const std::string& defaultSuffix) override {
    NoteBusy();
    saveDialogs.push_back({initialPath, filters, filterIndex, defaultSuffix});
    return Next(pathAnswers, pathAnswer);
  }

  // Script. A queue of answers is used up first, in order; then the standing answer is given
  // every time.
  bool yes = true;
  bool keepDamaged = false;  // a file that ends early is refused, as spindra-cli refuses it
  std::optional<ColorRef> colorAnswer;  // the colour chosen; without it see keepColor
  bool keepColor = false;               // the colour question confirms the colour it was shown
  std::deque<std::optional<std::string>> pathAnswers;  // for both file dialogs; nullopt: cancel
  std::optional<std::string> pathAnswer;
  std::deque<SaveChangesAnswer> saveChangesAnswers;
  SaveChangesAnswer saveChangesAnswer = SaveChangesAnswer::Cancel;
  // When set, a prompt shown while it returns true (the wait cursor is up) is noted.
  std::function<bool()> busy;

  // Record.
  std::vector<std::string> errors;
  std::vector<std::string> questions;
  std::vector<std::string> damageNotices;
  std::vector<std::string> saveChangesQuestions;
  std::vector<ColorQuestion> colorQuestions;
  std::vector<FileDialog> openDialogs;
  std::vector<FileDialog> saveDialogs;
  bool busyDuringPrompt = false;

 private:
  template <typename Answer>
  static Answer Next(std::deque<Answer>& queue, const Answer& standing) {
    if (queue.empty()) return standing;
    Answer answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }
  void NoteBusy() {
    if (busy && busy()) busyDuringPrompt = true;
  }

  std::FILE* errorStream_ = nullptr;
};
