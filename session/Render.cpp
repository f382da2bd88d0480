#include "session/Render.h"

#include "imaging/Rotate.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

std::string StatusText(double angle, int zoomPercent) {
  const double degrees = angle * 180.0 / kPi;
  return FormatResText(LoadResString(StringId::StatusAngleZoom), {degrees, zoomPercent});
}

void UpdateRotatedImage(AppState& state) {
  BusyScope busy(state.view);
  BitmapPtr rendering = RotateBitmap(state.sourceBitmap.get(), state.angle, state.grow);
  if (!rendering) return;
  state.rotatedWidth = rendering->width;
  state.rotatedHeight = rendering->height;
  state.rotatedBitmap = std::move(rendering);
  if (state.view) {
    state.view->SetStatusText(StatusText(state.angle, state.zoomPercent));
    state.view->CanvasLayoutChanged();
  }
}
