/*
 * Puts the program's questions to the user as modal Qt dialogs and returns the answers as plain
 * values. Each call blocks until its dialog closes; a cancelled file or colour choice comes back
 * as an empty optional. Both path prompts share one routine, which turns the program's filters
 * into Qt's form and, when saving, keeps the file extension in step with the chosen filter. Paths
 * are converted between file-system bytes and QString on the way in and out, colours between
 * ColorRef and QColor. The custom colours live in Qt during the colour dialog and are copied back
 * to the caller's array afterwards.
 */
#include "app/QtPrompts.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "resources/Resources.h"

namespace {

// The conversion does not round-trip for kNoColor: it shows as white, and FromQColor then returns
// plain white.
QColor ToQColor(ColorRef color) {
  if (color == kNoColor) return QColor(Qt::white);
  return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

ColorRef FromQColor(const QColor& color) {
  return MakeColorRef(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                      static_cast<std::uint8_t>(color.blue()));
}

// Keeps the order of the filters, so that a position in the result is also the position in
// `filters`; RunFileDialog relies on this.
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
  // filterIndex counts from 1: 2 selects names.at(1). Zero or a number past the end leaves the
  // dialog's own initial filter.
  if (filterIndex >= 1 && filterIndex <= names.size()) dialog.selectNameFilter(names.at(filterIndex - 1));
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  if (mode == QFileDialog::AcceptSave) {
    // A name typed without an extension gets the one of the chosen type, as the dialog's
    // suffix follows the filter; the first filter (BMP) keeps the default suffix.
    const auto followFilter = [&dialog, names, filters, defaultSuffix](const QString& chosen) {
      // The signal carries the filter's text, so the filter is found by comparing it with the
      // names given to the dialog. An unknown text gives -1 and ends with the default suffix.
      const qsizetype index = names.indexOf(chosen);
      QString suffix = index >= 0 ? FilterDefaultSuffix(filters[static_cast<std::size_t>(index)]) : QString();
      if (suffix.isEmpty()) suffix = QString::fromStdString(defaultSuffix);
      dialog.setDefaultSuffix(suffix);
      // The name typed so far may have picked an existing file with the old type's extension
      // in the list ("photo" picks photo.png); the new type must not write that one.
      const auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name != nullptr && !name->text().isEmpty()) dialog.selectFile(name->text());
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    // The starting filter was selected before the connection was made, so its suffix has to be set
    // by a direct call.
    followFilter(dialog.selectedNameFilter());
  }
  if (!initialPath.empty()) {
    // "/pics/photo.png" opens the folder "/pics" with "photo.png" as the name; a path ending in
    // '/' gives only the folder.
    const QFileInfo info(QFile::decodeName(initialPath.c_str()));
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  // Only the part after the last '/' is searched for a dot: with the suffix png, "/pics.old/photo"
  // becomes "/pics.old/photo.png", while "photo.v2" stays as typed.
  QString path = chosen.first();
  // A platform's own dialog may not have added the suffix: a name with no '.' after its last
  // '/' gets the chosen type's extension here.
  if (mode == QFileDialog::AcceptSave && !path.section(QLatin1Char('/'), -1).contains(QLatin1Char('.')) &&
      !dialog.defaultSuffix().isEmpty())
    path += QLatin1Char('.') + dialog.defaultSuffix();
  return QFile::encodeName(path).toStdString();
}

}  // namespace

// Qt reads the patterns from the parentheses at the end, separated by spaces. The text "Pictures
// (*.bmp;*.png)" with the patterns "*.bmp;*.png" therefore becomes "Pictures (*.bmp *.png)".
QString QtNameFilter(const FileFilter& filter) {
  QStringList patternList = QString::fromStdString(filter.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // "*.*" means every file; here a name needs no dot.
  for (QString& pattern : patternList)
    if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
  const QString patterns = patternList.join(QLatin1Char(' '));
  QString text = QString::fromStdString(filter.text);
  if (text.endsWith(QLatin1Char(')'))) {
    // Only the last pair of parentheses is replaced, so "Raw (old) (*.raw)" keeps its "(old)".
    // Without an opening one the patterns are appended instead.
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open >= 0) return text.left(open) + QLatin1Char('(') + patterns + QLatin1Char(')');
  }
  return text + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The first pattern alone decides: "*.jpg;*.jpeg" gives "jpg". "*", "*.*" and "*.tif?" name no
// single extension and give an empty string, on which RunFileDialog falls back to its default
// suffix.
QString FilterDefaultSuffix(const FileFilter& filter) {
  const QString first = QString::fromStdString(filter.patterns).section(QLatin1Char(';'), 0, 0);
  if (!first.startsWith(QStringLiteral("*."))) return {};
  const QString suffix = first.mid(2);
  if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?'))) return {};
  return suffix;
}

void QtPrompts::ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString(), QString::fromStdString(text), QMessageBox::Ok, owner_);
  box.exec();
}

// Informs rather than asks: OK is the only button, so the answer is true however the box is
// closed.
bool QtPrompts::KeepDamagedPicture(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Ok, owner_);
  box.exec();
  return true;
}

bool QtPrompts::AskYesNo(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                  owner_);
  // Enter answers Yes. Esc or closing the box counts as No, which Qt takes as the escape button.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

SaveChangesAnswer QtPrompts::AskSaveChanges(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::NoButton, owner_);
  QPushButton* save = box.addButton(QString::fromStdString(LoadResString(StringId::SaveChangesSave)),
                                    QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QString::fromStdString(LoadResString(StringId::SaveChangesDiscard)),
                                       QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QString::fromStdString(LoadResString(StringId::SaveChangesCancel)),
                                      QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  // With buttons of its own making, the box's answer is read from the clicked button rather than
  // from the result of exec(). Anything but Save or Discard counts as Cancel, so closing the box
  // never discards changes.
  if (box.clickedButton() == save) return SaveChangesAnswer::Save;
  if (box.clickedButton() == discard) return SaveChangesAnswer::Discard;
  return SaveChangesAnswer::Cancel;
}

std::optional<ColorRef> QtPrompts::ChooseColor(ColorRef initial, std::array<ColorRef, 16>& customColors,
                                               const std::string& title) {
  // Qt keeps the custom colours for the whole application, not per dialog, so they are loaded
  // before the dialog is built.
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(customColors[static_cast<std::size_t>(i)]));
  // Qt's own dialog, so that its custom-colour row is the one the program keeps.
  QColorDialog dialog(ToQColor(initial), owner_);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QString::fromStdString(title));
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Copied back before the cancel check, so colours the user put in the custom row are kept even
  // when no colour is chosen. A slot that held kNoColor comes back as white.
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
  // Save mode accepts a name that does not exist yet and turns on the suffix handling; open mode
  // requires an existing file.
  return RunFileDialog(owner_, QFileDialog::AcceptSave, initialPath, filters, filterIndex, defaultSuffix);
}
