#include "session/Render.h"

#include <numbers>

#include "imaging/Rotate.h"
#include "platform/PictureLimit.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

std::string StatusText(double angle, int zoomPercent) {
  const double degrees = angle * 180.0 / std::numbers::pi;
  return FormatResText(LoadResString(StringId::StatusAngleZoom), {degrees, zoomPercent});
}

namespace {

int GrowFlag(const AppState& state) { return state.sizeRule == SizeRule::Grow ? 1 : 0; }

}  // namespace

BitmapPtr RenderWhole(const AppState& state) {
  return RotateBitmap(state.sourceBitmap.get(), state.angle, GrowFlag(state));
}

void UpdateRotatedImage(AppState& state) {
  BusyScope busy(state.view);
  BitmapPtr rendering = RenderWhole(state);
  if (!rendering) return;
  state.rotatedWidth = rendering->width;
  state.rotatedHeight = rendering->height;
  state.rotatedBitmap = std::move(rendering);
  if (state.view) {
    state.view->SetStatusText(StatusText(state.angle, state.zoomPercent));
    state.view->CanvasLayoutChanged();
  }
}

bool CurrentGeometry(const AppState& state, RotationGeometry* geometry) {
  const Bitmap* source = state.sourceBitmap.get();
  if (!source || !IsReadableSource(*source)) return false;
  return ComputeRotationGeometry(source->width, source->height, state.angle, GrowFlag(state), geometry) &&
         PictureFits(geometry->outputWidth, geometry->outputHeight);
}
