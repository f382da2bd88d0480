/*
 * Brings the rendering in line with the current edit parameters and reports angle, zoom and size
 * in the status bar. UpdateRotatedImage passes the settings to the rendering and, unless that
 * fails, tells the view; the StatusText overload that takes a state computes the size for an angle
 * without touching the rendering.
 */
#include "session/Render.h"

#include <numbers>

#include "imaging/RotateGeometry.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

std::string StatusText(double angle, int zoomPercent, std::int32_t width, std::int32_t height) {
  const double degrees = angle * 180.0 / std::numbers::pi;
  return FormatResText(LoadResString(StringId::StatusAngleZoom), {degrees, zoomPercent}) +
         FormatResText(LoadResString(StringId::StatusOutputSize), {int{width}, int{height}});
}

std::string StatusText(const AppState& state, double angle, int zoomPercent) {
  RotationGeometry geometry;
  // When no geometry can be found for the angle, the size of the present rendering is shown
  // instead.
  if (!ComputeRotationGeometry(state.document.sourceWidth, state.document.sourceHeight, angle,
                               state.edit.Params().sizeRule, &geometry))
    return StatusText(angle, zoomPercent, state.rendering.Width(), state.rendering.Height());
  return StatusText(angle, zoomPercent, geometry.outputWidth, geometry.outputHeight);
}

void UpdateRotatedImage(AppState& state) {
  // Only the geometry is found here, so there is nothing to wait for; the wait cursor is shown
  // where the pixels are made in full (saving, spindra-cli).
  const EditParams& edit = state.edit.Params();
  switch (state.rendering.Set(state.document.sourceBitmap.get(), RenderSettings{edit.angle, edit.sizeRule, state.interpolation, state.saveChoices.streamed})) {
    case RenderingChange::kFailed:
      return;
    case RenderingChange::kTooLarge:
      if (state.view) state.view->SetStatusText(LoadResString(StringId::TurnTooLarge));
      return;
    // An unchanged rendering still refreshes the status text and the layout, since the zoom in the
    // text is read from the view and may have changed.
    case RenderingChange::kUnchanged:
    case RenderingChange::kChanged:
      break;
  }
  if (state.view) {
    state.view->SetStatusText(StatusText(edit.angle, state.view->ZoomPercent(), state.rendering.Width(), state.rendering.Height()));
    state.view->CanvasLayoutChanged();
  }
}
