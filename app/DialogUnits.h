#pragma once
// Dialog templates measure in dialog units: a quarter of the font's average character width
// across, an eighth of its height down.
#include <QWidget>

int DialogUnitsToPixelsX(const QWidget& widget, int units);
int DialogUnitsToPixelsY(const QWidget& widget, int units);
