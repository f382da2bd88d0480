#include "app/FolderPictures.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "formats/FormatTable.h"

namespace {

QCollator NaturalOrder() {
  // The C locale's collation compares code points and knows no numeric mode: English's
  // stands in for it.
  const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
  QCollator collator(locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// Natural order, with names the collator counts as equal ("a.jpg", "A.jpg") told apart, so
// that every file has one place.
bool Before(const QCollator& collator, const QString& a, const QString& b) {
  const int order = collator.compare(a, b);
  return order != 0 ? order < 0 : a < b;
}

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

QStringList PicturesBeside(const QString& path) {
  QStringList patterns;
  for (const FileFormat& format : FileFormats())
    for (std::string_view extension : format.extensions)
      patterns << QStringLiteral("*") + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
  const QFileInfo file(path);
  QDir folder = file.dir();
  folder.setNameFilters(patterns);
  folder.setFilter(QDir::Files | QDir::Readable | QDir::Hidden);
  QStringList names = folder.entryList();
  const QCollator collator = NaturalOrder();
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return Before(collator, a, b); });
  QStringList pictures;
  pictures.reserve(names.size());
  for (const QString& name : names) pictures << folder.filePath(name);
  return pictures;
}

FolderPlace PlaceAmong(const QStringList& pictures, const QString& path) {
  const QString name = NameOf(path);
  for (qsizetype i = 0; i < pictures.size(); ++i)
    if (NameOf(pictures[i]) == name) return {static_cast<int>(i), static_cast<int>(pictures.size())};
  return {-1, static_cast<int>(pictures.size())};
}

QString PictureAfter(const QStringList& pictures, const QString& path, int step) {
  if (step == 0 || pictures.isEmpty()) return {};
  const QCollator collator = NaturalOrder();
  const QString name = NameOf(path);
  // The first picture after the name (for a step forward) or the last before it: the name
  // itself need not be among them (a file opened by its content, or one gone meanwhile).
  const auto after = std::upper_bound(pictures.begin(), pictures.end(), name, [&](const QString& n, const QString& p) {
    return Before(collator, n, NameOf(p));
  });
  const auto notBefore = std::lower_bound(pictures.begin(), pictures.end(), name, [&](const QString& p, const QString& n) {
    return Before(collator, NameOf(p), n);
  });
  const qsizetype index = step > 0 ? (after - pictures.begin()) + step - 1 : (notBefore - pictures.begin()) + step;
  if (index < 0 || index >= pictures.size()) return {};
  return pictures[index];
}
