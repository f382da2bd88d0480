#include "imaging/Render.h"
// Placeholder until the re-render lands.
void UpdateRotatedImage(AppState&) {}
