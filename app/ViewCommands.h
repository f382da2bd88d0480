#pragma once
// The arithmetic of the window's rotation steps and zoom chains.

// The step for k degrees: k x pi / 180 in double precision.
double RotationStep(double degrees);

inline constexpr int kMaxZoomPercent = 800;
inline constexpr int kMinZoomPercent = 10;

// The zoom rates one Zoom In and one Zoom Out step lead to, within the limits.
int ZoomedIn(int zoomPercent);
int ZoomedOut(int zoomPercent);
