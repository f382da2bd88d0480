#include "app/QtPrompts.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QColor ToQColor(ColorRef color) {
  if (color == kNoColor) return QColor(Qt::white);
  return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

ColorRef FromQColor(const QColor& color) {
  return MakeColorRef(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                      static_cast<std::uint8_t>(color.blue()));
}

QStringList NameFilters(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& filter : filters) list << QtNameFilter(filter);
  return list;
}

std::optional<std::string> RunFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, const std::string& initialPath,
                                         const std::vector<FileFilter>& filters, int filterIndex,
                                         const std::string& defaultSuffix) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList names = NameFilters(filters);
  dialog.setNameFilters(names);
  if (filterIndex >= 1 && filterIndex <= names.size()) dialog.selectNameFilter(names.at(filterIndex - 1));
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  if (!initialPath.empty()) {
    const QFileInfo info(QFile::decodeName(initialPath.c_str()));
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace

QString QtNameFilter(const FileFilter& filter) {
  QStringList patternList = QString::fromStdString(filter.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // "*.*" means every file; here a name needs no dot.
  for (QString& pattern : patternList)
    if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
  const QString patterns = patternList.join(QLatin1Char(' '));
  QString text = QString::fromStdString(filter.text);
  if (text.endsWith(QLatin1Char(')'))) {
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open >= 0) return text.left(open) + QLatin1Char('(') + patterns + QLatin1Char(')');
  }
  return text + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

void QtPrompts::ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString(), QString::fromStdString(text), QMessageBox::Ok, owner_);
  box.exec();
}

bool QtPrompts::AskYesNo(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                  owner_);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::optional<ColorRef> QtPrompts::ChooseColor(ColorRef initial, std::array<ColorRef, 16>& customColors,
                                               const std::string& title) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(customColors[static_cast<std::size_t>(i)]));
  // Qt's own dialog, so that its custom-colour row is the one the program keeps.
  QColorDialog dialog(ToQColor(initial), owner_);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QString::fromStdString(title));
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  for (int i = 0; i < 16; ++i) customColors[static_cast<std::size_t>(i)] = FromQColor(QColorDialog::customColor(i));
  if (!confirmed) return std::nullopt;
  return FromQColor(dialog.selectedColor());
}

std::optional<std::string> QtPrompts::AskOpenPath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                                  int filterIndex, const std::string& defaultSuffix) {
  return RunFileDialog(owner_, QFileDialog::AcceptOpen, initialPath, filters, filterIndex, defaultSuffix);
}

std::optional<std::string> QtPrompts::AskSavePath(const std::string& initialPath, const std::vector<FileFilter>& filters,
                                                  int filterIndex, const std::string& defaultSuffix) {
  return RunFileDialog(owner_, QFileDialog::AcceptSave, initialPath, filters, filterIndex, defaultSuffix);
}
