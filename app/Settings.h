#pragma once
// The one settings file Spindra keeps: the recent files and the window's size and position,
// in $XDG_CONFIG_HOME/Spindra/spindra.conf. Qt's own settings (the file and colour dialogs')
// stay unwritten; see KeepNoQtSettings.

#include <QSettings>
#include <QString>
#include <memory>

#include "imaging/Interpolation.h"

// Where the file lives (also under QStandardPaths' test mode).
QString SettingsFilePath();
std::unique_ptr<QSettings> OpenSettings();

// The interpolation the window renders with: kept between runs, bilinear until chosen.
Interpolation StoredInterpolation();
void StoreInterpolation(Interpolation interpolation);
