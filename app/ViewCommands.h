#pragma once
// The commands that only change a view setting of the AppState: rotation steps, zoom, grow
// and transparency. The window re-renders after each.

#include "session/AppState.h"

// The step for k degrees: k x pi / 180 in double precision.
double RotationStep(double degrees);

// Applies command `id` when it is one of the view commands; false (and nothing changed) for
// any other id.
bool ApplyViewCommand(AppState& state, int id);

inline constexpr int kMaxZoomPercent = 800;
inline constexpr int kMinZoomPercent = 10;
