#include "imaging/Rotate.h"

// Placeholder until the engine lands.
BitmapPtr RotateBitmap(const Bitmap*, double, int) { return nullptr; }
void SetRotationThreadCount(int) {}
