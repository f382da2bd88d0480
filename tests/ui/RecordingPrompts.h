/*
 * Answers are queued before the code under test asks, and the recorded questions are read
 * afterwards. Colour, path and save-changes prompts each take the front answer of their queue, and
 * an empty queue counts as a cancel, so an unplanned prompt returns at once instead of blocking.
 */
#pragma once
// Prompts that answer from a script and record what they were asked, in place of modal
// dialogs.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/Prompts.h"

class RecordingPrompts : public Prompts {
 public:
  std::vector<std::string> errors;
  std::vector<std::string> colorTitles;
  std::vector<int> saveFilterIndexes;
  std::vector<std::string> saveInitialPaths;
  int openDialogs = 0;

  std::deque<std::optional<ColorRef>> colorAnswers;  // nullopt: cancel
  // Open and save prompts share this queue, so answers must stand in the order the two are asked.
  std::deque<std::optional<std::string>> pathAnswers;

  std::vector<std::string> saveChangesQuestions;
  std::deque<SaveChangesAnswer> saveChangesAnswers;  // none left: Cancel

  void ShowError(const std::string& text) override { errors.push_back(text); }
  SaveChangesAnswer AskSaveChanges(const std::string& text) override {
    saveChangesQuestions.push_back(text);
    if (saveChangesAnswers.empty()) return SaveChangesAnswer::Cancel;
    const SaveChangesAnswer answer = saveChangesAnswers.front();
    saveChangesAnswers.pop_front();
    return answer;
  }
  // Agrees without leaving a record or using up an answer.
  bool AskYesNo(const std::string&) override { return true; }
  bool ChooseColor(ColorRef* color, std::array<ColorRef, 16>&, const std::string& title) override {
    colorTitles.push_back(title);
    std::optional<ColorRef> answer;
    if (!colorAnswers.empty()) {
      answer = colorAnswers.front();
      colorAnswers.pop_front();
    }
    // On a cancel the caller's colour stays as it was.
    if (answer) *color = *answer;
    return answer.has_value();
  }
  std::optional<std::string> AskOpenPath(const std::string&, const std::vector<FileFilter>&, int,
                                         const std::string&) override {
    ++openDialogs;
    return NextPath();
  }
  std::optional<std::string> AskSavePath(const std::string& initialPath, const std::vector<FileFilter>&,
                                         int filterIndex, const std::string&) override {
    saveInitialPaths.push_back(initialPath);
    saveFilterIndexes.push_back(filterIndex);
    return NextPath();
  }

 private:
  // With "a.png" and then nullopt queued, the first call gives a.png, the second uses up the
  // nullopt, and a third finds nothing left; the last two look alike to the caller.
  std::optional<std::string> NextPath() {
    if (pathAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = pathAnswers.front();
    pathAnswers.pop_front();
    return answer;
  }
};
