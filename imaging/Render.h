#pragma once
#include "imaging/AppState.h"

// Renders the source afresh for the current angle and grow flag, stores the rendering, sets
// the status text and has the canvas lay itself out again. When no rendering can be made
// nothing changes.
void UpdateRotatedImage(AppState& state);
