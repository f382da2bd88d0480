// The GUI tests share one QApplication on the offscreen platform, with English texts and a
// configuration folder of their own (Qt's test mode for the settings the window keeps).

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>

#include "resources/Resources.h"

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform warns about window hints and grabs it cannot pass on to a window
// system; nothing a test can act on.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints")) || message.contains(QStringLiteral("grabbing the mouse")))
    return;
  if (standardHandler) standardHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  standardHandler = qInstallMessageHandler(QuietHandler);
  // The window's own settings file goes to Qt's test folder, never the user's, and each test
  // program (CTest runs them side by side) has a home of its own for it.
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  SetLanguageForTesting(Language::English);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
