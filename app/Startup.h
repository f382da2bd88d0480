#pragma once
// What the program sets up around its window: whether a display can be reached, Qt's own
// texts in the user's language, and the process-wide settings.

#include <QString>

class QApplication;

// Empty when a display is likely to be reachable, otherwise why none is.
QString MissingDisplayReason();
// Turns Qt's fatal start-up errors (no display to connect to) into a message and exit code 1
// instead of an abort, until RestoreMessageHandler.
void ExitCleanlyOnFatalStartupErrors();
void RestoreMessageHandler();
// Qt's own dialogs would remember the colour dialog's custom colours and the file dialog's
// history in the user's configuration; the program keeps no settings, so Qt's user settings
// are sent where no file can be made. Call before any dialog is shown.
void KeepNoQtSettings();
// Qt's own dialog texts (buttons of the message boxes, colour and file dialogs) in Japanese
// when the program speaks Japanese.
void InstallQtTranslations(QApplication& app);
