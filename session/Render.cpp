#include "session/Render.h"

#include <numbers>

#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "platform/PictureLimit.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

std::string StatusText(double angle, int zoomPercent) {
  const double degrees = angle * 180.0 / std::numbers::pi;
  return FormatResText(LoadResString(StringId::StatusAngleZoom), {degrees, zoomPercent});
}

BitmapPtr RenderWhole(const AppState& state) {
  return RotateBitmap(state.document.sourceBitmap.get(), state.edit.Params().angle, state.edit.Params().sizeRule);
}

bool CurrentGeometry(const AppState& state, RotationGeometry* geometry) {
  const Bitmap* source = state.document.sourceBitmap.get();
  if (!source || !IsReadableSource(*source)) return false;
  return ComputeRotationGeometry(source->width, source->height, state.edit.Params().angle, state.edit.Params().sizeRule, geometry);
}

namespace {

// Tested before rendering, so that a turn too large for this machine (a 1 x 39000 picture at
// 45 degrees grows to 760 megapixels) costs nothing and leaves the previous rendering there.
// False when it is too large (the reason is recorded); true when it fits or the engine refuses
// it for another reason.
bool TurnFits(const AppState& state) {
  RotationGeometry geometry;
  if (!CurrentGeometry(state, &geometry)) return true;  // the engine refuses it itself
  return TurnedPictureFits(geometry.outputWidth, geometry.outputHeight);
}

}  // namespace

void UpdateRotatedImage(AppState& state) {
  BusyScope busy(state.view);
  if (!TurnFits(state)) {
    if (state.view) state.view->SetStatusText(LoadResString(StringId::TurnTooLarge));
    return;
  }
  BitmapPtr rendering = RenderWhole(state);
  if (!rendering) return;
  state.rotatedWidth = rendering->width;
  state.rotatedHeight = rendering->height;
  state.rotatedBitmap = std::move(rendering);
  if (state.view) {
    state.view->SetStatusText(StatusText(state.edit.Params().angle, state.zoomPercent));
    state.view->CanvasLayoutChanged();
  }
}
