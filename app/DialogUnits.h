#pragma once
// What the dialogs built from the dialog templates share. The templates measure in dialog
// units: a quarter of the font's average character width across, an eighth of its height down.
#include <QString>
#include <QWidget>

#include "resources/Resources.h"

class QDialog;

int DialogUnitsToPixelsX(const QWidget& widget, int units);
int DialogUnitsToPixelsY(const QWidget& widget, int units);

// The `index`-th control of `kind` in the template (counted from 0); null when there is none.
const DialogControl* FindControl(const DialogTemplate& dialog, DialogControlKind kind, int index = 0);
// The control's text; empty for no control.
QString ControlText(const DialogControl* control);

// A caption with a close box, no sizing: a small modal frame.
void UseSmallModalFrame(QDialog& dialog);
