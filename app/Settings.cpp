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
