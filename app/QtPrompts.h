#pragma once
// The flows' questions and messages as Qt dialogs owned by the main window.

#include <QString>
#include <QStringList>

#include "session/Prompts.h"

class QWidget;

// The extension a Save As name without one gets for the chosen filter: the filter's first
// pattern's ("*.jpg;*.jpeg" gives "jpg"); empty for a pattern that names none ("*.*").
QString FilterDefaultSuffix(const FileFilter& filter);

// A filter pair as a Qt name filter: the display text with its patterns in the parentheses
// Qt reads ("Pictures (*.bmp *.gif)"); a text without them gets them appended.
QString QtNameFilter(const FileFilter& filter);

class QtPrompts : public Prompts {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }

  void ShowError(const std::string& text) override;
  bool KeepDamagedPicture(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  SaveChangesAnswer AskSaveChanges(const std::string& text) override;
  std::optional<ColorRef> ChooseColor(ColorRef initial, std::array<ColorRef, 16>& customColors,
                                      const std::string& title) override;
  std::optional<std::string> AskOpenPath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                         int filterIndex, const std::string& defaultSuffix) override;
  std::optional<std::string> AskSavePath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                         int filterIndex, const std::string& defaultSuffix) override;

 private:
  QWidget* owner_ = nullptr;
};
