/*
 * Holds a list of absolute paths in memory and rewrites the whole stored list after each change.
 * Paths arrive as file-system bytes, are decoded for the list and encoded again by PathAt. Load
 * has to run before Add, Remove or Clear, because these store what is in memory and would replace
 * the saved list.
 */
#include "app/RecentFiles.h"

#include <QFile>
#include <QFileInfo>

#include "app/Settings.h"

namespace {

const QString kKey = QStringLiteral("RecentFiles/paths");

QString Decoded(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

void RecentFiles::Load() {
  paths_ = OpenSettings()->value(kKey).toStringList();
  paths_.removeAll(QString());
  paths_.removeDuplicates();
  while (paths_.size() > kMaxRecentFiles) paths_.removeLast();
}

void RecentFiles::Add(const std::string& path) {
  // Kept absolute, so that the list means the same files whatever the next run's folder is.
  const QString entry = QFileInfo(Decoded(path)).absoluteFilePath();
  // Taking the entry out first moves a repeated path to the front instead of listing it twice.
  paths_.removeAll(entry);
  paths_.prepend(entry);
  while (paths_.size() > kMaxRecentFiles) paths_.removeLast();
  Store();
}

void RecentFiles::Remove(const std::string& path) {
  paths_.removeAll(QFileInfo(Decoded(path)).absoluteFilePath());
  Store();
}

void RecentFiles::Clear() {
  paths_.clear();
  Store();
}

std::string RecentFiles::PathAt(int index) const {
  if (index < 0 || index >= paths_.size()) return {};
  return QFile::encodeName(paths_.at(index)).toStdString();
}

QString RecentFiles::MenuText(int index) const {
  QString name = QFileInfo(paths_.value(index)).fileName();
  name.replace(QLatin1Char('&'), QStringLiteral("&&"));
  // The name goes in last, so a "%1" inside it is not taken for a placeholder.
  return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}

void RecentFiles::Store() const {
  const std::unique_ptr<QSettings> settings = OpenSettings();
  settings->setValue(kKey, paths_);
  settings->sync();
}
