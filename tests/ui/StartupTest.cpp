// Starting without a display, and the settings the program must not leave behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "app/Startup.h"

namespace {

struct ProgramRun {
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString errors;
};

ProgramRun RunProgram(const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(SPINDRA_GUI_PATH), {});
  ProgramRun run;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitCode();
  run.status = process.exitStatus();
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST(Startup, WithoutADisplayTheProgramSaysSoAndExitsWithOne) {
  QProcessEnvironment bare;
  bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
  const ProgramRun none = RunProgram(bare);
  EXPECT_EQ(none.status, QProcess::NormalExit);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.errors.contains(QStringLiteral("display"))) << none.errors.toStdString();

  // A display that is named but cannot be reached ends the same way, not in an abort.
  QProcessEnvironment unreachable = bare;
  unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9876"));
  const ProgramRun lost = RunProgram(unreachable);
  EXPECT_EQ(lost.status, QProcess::NormalExit);
  EXPECT_EQ(lost.exitCode, 1);
  EXPECT_TRUE(lost.errors.contains(QStringLiteral("display"))) << lost.errors.toStdString();
}

TEST(Startup, QtKeepsNoSettingsOfItsOwn) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  KeepNoQtSettings();
  {
    // What the colour dialog does with its custom colours when the program ends.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.setValue(QStringLiteral("Qt/customColors/0"), 0xFFFF0000u);
    settings.sync();
    EXPECT_NE(settings.status(), QSettings::NoError);
  }
  qputenv("XDG_CONFIG_HOME", saved);
  EXPECT_TRUE(QDir(config.path()).isEmpty());
}

}  // namespace
