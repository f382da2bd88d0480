#include "app/DialogUnits.h"

#include <QFontMetrics>

namespace {

int AverageCharWidth(const QWidget& widget) {
  static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int width = widget.fontMetrics().horizontalAdvance(kAlphabet);
  return (width / 26 + 1) / 2;
}

}  // namespace

int DialogUnitsToPixelsX(const QWidget& widget, int units) { return units * AverageCharWidth(widget) / 4; }
int DialogUnitsToPixelsY(const QWidget& widget, int units) { return units * widget.fontMetrics().height() / 8; }
