/*
 * Converts template measures into pixels by the widget's own font, and looks up template controls
 * and their text.
 */
#include "app/DialogUnits.h"

#include <QDialog>
#include <QFontMetrics>

namespace {

// The 52 letters divided by 26 give twice the average width, which is then halved with rounding:
// 390 pixels give 15, then 8.
int AverageCharWidth(const QWidget& widget) {
  static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int width = widget.fontMetrics().horizontalAdvance(kAlphabet);
  return (width / 26 + 1) / 2;
}

}  // namespace

// Multiplying before dividing keeps the precision: 10 units at 7 pixels give 70 / 4 = 17.
int DialogUnitsToPixelsX(const QWidget& widget, int units) { return units * AverageCharWidth(widget) / 4; }
int DialogUnitsToPixelsY(const QWidget& widget, int units) { return units * widget.fontMetrics().height() / 8; }

const DialogControl* FindControl(const DialogTemplate& dialog, DialogControlKind kind, int index) {
  // `index` is decremented only at controls of the wanted kind.
  for (const DialogControl& control : dialog.controls)
    if (control.kind == kind && index-- == 0) return &control;
  return nullptr;
}

QString ControlText(const DialogControl* control) {
  return control ? QString::fromStdString(control->text) : QString();
}

void UseSmallModalFrame(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
}
