#include "session/Render.h"

#include <numbers>

#include "resources/Resources.h"
#include "resources/TextFormat.h"

std::string StatusText(double angle, int zoomPercent) {
  const double degrees = angle * 180.0 / std::numbers::pi;
  return FormatResText(LoadResString(StringId::StatusAngleZoom), {degrees, zoomPercent});
}

void UpdateRotatedImage(AppState& state) {
  // Only the geometry is found here, so there is nothing to wait for; the wait cursor is shown
  // where the pixels are made in full (saving, spindra-cli).
  const EditParams& edit = state.edit.Params();
  switch (state.rendering.Set(state.document.sourceBitmap.get(), RenderSettings{edit.angle, edit.sizeRule, state.interpolation})) {
    case RenderingChange::kFailed:
      return;
    case RenderingChange::kTooLarge:
      if (state.view) state.view->SetStatusText(LoadResString(StringId::TurnTooLarge));
      return;
    case RenderingChange::kUnchanged:
    case RenderingChange::kChanged:
      break;
  }
  if (state.view) {
    state.view->SetStatusText(StatusText(edit.angle, state.view->ZoomPercent()));
    state.view->CanvasLayoutChanged();
  }
}
