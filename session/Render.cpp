#include "session/Render.h"

#include <numbers>

#include "imaging/Rotate.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

std::string StatusText(double angle, int zoomPercent) {
  const double degrees = angle * 180.0 / std::numbers::pi;
  return FormatResText(LoadResString(StringId::StatusAngleZoom), {degrees, zoomPercent});
}

void UpdateRotatedImage(AppState& state) {
  BusyScope busy(state.view);
  BitmapPtr rendering = RotateBitmap(state.sourceBitmap.get(), state.angle, state.sizeRule == SizeRule::Grow ? 1 : 0);
  if (!rendering) return;
  state.rotatedWidth = rendering->width;
  state.rotatedHeight = rendering->height;
  state.rotatedBitmap = std::move(rendering);
  if (state.view) {
    state.view->SetStatusText(StatusText(state.angle, state.zoomPercent));
    state.view->CanvasLayoutChanged();
  }
}
