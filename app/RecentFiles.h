#pragma once
// The pictures opened or saved last, newest first, kept between runs in the settings file.

#include <QString>
#include <QStringList>
#include <string>

inline constexpr int kMaxRecentFiles = 8;

class RecentFiles {
 public:
  // Reads the list from the settings file.
  void Load();
  // Puts `path` first (once), keeps at most kMaxRecentFiles and stores the list.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  void Clear();

  int Count() const { return static_cast<int>(paths_.size()); }
  // The path of entry `index` (0 = newest).
  std::string PathAt(int index) const;
  // The menu text of entry `index`: "&1 name", with the '&' of the name doubled.
  QString MenuText(int index) const;

 private:
  void Store() const;
  QStringList paths_;  // file names as the file system spells them, decoded for Qt
};
