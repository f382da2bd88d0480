// Spindra: turns pictures.

#include <QApplication>
#include <clocale>
#include <cstdio>

#include "app/AppIcon.h"
#include "app/MainWindow.h"
#include "app/QtPrompts.h"
#include "session/Flows.h"
#include "app/Startup.h"
#include "analysis/AnalysisThreads.h"
#include "platform/ThreadBudget.h"
#include "platform/SignalCleanup.h"

int main(int argc, char** argv) {
  const QString reason = MissingDisplayReason();
  if (!reason.isEmpty()) {
    std::fprintf(stderr, "spindra: cannot open a window (%s).\n", reason.toLocal8Bit().constData());
    return 1;
  }
  InstallSignalCleanup();
  // OpenCV keeps one count for the process: the same cores the window's own pools use.
  SetAnalysisThreadCount(MachineThreadBudget());
  KeepNoQtSettings();
  ExitCleanlyOnFatalStartupErrors();
  QApplication app(argc, argv);
  RestoreMessageHandler();
  // Numbers shown and read keep '.' whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  QGuiApplication::setDesktopFileName(QStringLiteral("com.morvane.Spindra"));
  QApplication::setWindowIcon(AppIcon());
  InstallQtTranslations(app);

  AppState state;
  BuildFileFilters(state);
  QtPrompts prompts;
  MainWindow window(state, prompts);
  prompts.SetOwner(&window);
  // The first argument names a picture to open; any further ones are ignored.
  if (argc > 1) window.OpenPath(argv[1]);
  window.show();
  return app.exec();
}
