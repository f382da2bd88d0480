/*
 * Prepares process-wide Qt state and reads the environment to tell whether a window can open.
 * ExitOnFatal serves as Qt's message handler only between the install and restore calls.
 * Redirected settings paths affect only QSettings objects made afterwards, so that call has to
 * come early.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "resources/Resources.h"

namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  // A variable set to an empty text counts as unset.
  return value != nullptr && value[0] != '\0';
}

void ExitOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "spindra: %s\n", message.toLocal8Bit().constData());
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "spindra: cannot open a window; is a graphical display available?\n");
    // Qt aborts once a handler returns from a fatal message, so the process ends here, without
    // running destructors or exit handlers.
    std::_Exit(1);
  }
}

}  // namespace

QString MissingDisplayReason() {
  // A chosen platform plugin (offscreen, wayland, xcb) knows for itself where to draw.
  if (IsSet("QT_QPA_PLATFORM")) return {};
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return {};
  return QStringLiteral("no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

void ExitCleanlyOnFatalStartupErrors() { qInstallMessageHandler(ExitOnFatal); }

void RestoreMessageHandler() { qInstallMessageHandler(nullptr); }

void KeepNoQtSettings() {
  // Nothing can be created below a character device, whoever runs the program.
  const QString nowhere = QStringLiteral("/dev/null/spindra-keeps-no-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

void InstallQtTranslations(QApplication& app) {
  if (ActiveLanguage() != Language::Japanese) return;
  // The application owns the translator; one that loaded nothing is deleted at once.
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  else
    delete translator;
}
