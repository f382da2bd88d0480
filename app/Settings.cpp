/*
 * Keeps the interpolation choice in the settings file, through a QSettings that each load or store
 * opens anew and drops when done.
 */
#include "app/Settings.h"

#include <QStandardPaths>

QString SettingsFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Spindra/spindra.conf");
}

std::unique_ptr<QSettings> OpenSettings() {
  // A file named outright is not moved by the paths KeepNoQtSettings gives Qt's own settings.
  return std::make_unique<QSettings>(SettingsFilePath(), QSettings::NativeFormat);
}

namespace {

const QString kInterpolationKey = QStringLiteral("Rendering/interpolation");

}  // namespace

Interpolation StoredInterpolation() {
  // A missing key gives an empty string, so it counts as bilinear, as does any text other than
  // exactly "sharp".
  return OpenSettings()->value(kInterpolationKey).toString() == QStringLiteral("sharp") ? Interpolation::Sharp
                                                                                         : Interpolation::Bilinear;
}

void StoreInterpolation(Interpolation interpolation) {
  const std::unique_ptr<QSettings> settings = OpenSettings();
  settings->setValue(kInterpolationKey,
                     interpolation == Interpolation::Sharp ? QStringLiteral("sharp") : QStringLiteral("bilinear"));
  // Writes the change out before returning and takes in what other processes stored in the file
  // meanwhile.
  settings->sync();
}
