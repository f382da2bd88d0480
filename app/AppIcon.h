#pragma once
#include <QIcon>

// The program's icon in its four drawn sizes.
QIcon AppIcon();
