/*
 * Gathers four square PNG resources, 16 to 64 pixels, into one icon.
 */
#include "app/AppIcon.h"

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64})
    icon.addFile(QStringLiteral(":/icons/%1x%1/com.morvane.Spindra.png").arg(size), QSize(size, size));
  return icon;
}
