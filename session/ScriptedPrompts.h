#pragma once
// Prompts answered from a script, for spindra-cli, tests and benchmarks: the yes/no question
// and the colour question get `answer` (the colour as it stands), no file dialog is shown,
// and errors go to `errors` (or nowhere).

#include <cstdio>

#include "session/Prompts.h"

class ScriptedPrompts : public Prompts {
 public:
  explicit ScriptedPrompts(bool answer, std::FILE* errors = nullptr) : answer_(answer), errors_(errors) {}

  void ShowError(const std::string& text) override {
    if (errors_ != nullptr) std::fprintf(errors_, "%s\n", text.c_str());
  }
  bool AskYesNo(const std::string&) override { return answer_; }
  // A script never holds changes worth keeping beyond the file it writes.
  SaveChangesAnswer AskSaveChanges(const std::string&) override { return SaveChangesAnswer::Discard; }
  bool ChooseColor(ColorRef*, std::array<ColorRef, 16>&, const std::string&) override { return answer_; }
  std::optional<std::string> AskOpenPath(const std::string&, const std::vector<FileFilter>&, int,
                                         const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskSavePath(const std::string&, const std::vector<FileFilter>&, int,
                                         const std::string&) override {
    return std::nullopt;
  }

 private:
  bool answer_;
  std::FILE* errors_;
};
