#include "session/ViewRender.h"

#include "platform/PictureLimit.h"
#include "resources/Resources.h"
#include "session/Render.h"

namespace {

bool SameGeometry(const RotationGeometry& a, const RotationGeometry& b) {
  return a.sourceWidth == b.sourceWidth && a.sourceHeight == b.sourceHeight && a.outputWidth == b.outputWidth &&
         a.outputHeight == b.outputHeight && a.kc == b.kc && a.ks == b.ks && a.u0 == b.u0 && a.v0 == b.v0;
}

}  // namespace

ViewRender::ViewRender(AppState& state, std::function<void()> finished)
    : state_(state), worker_(std::move(finished)) {}

bool ViewRender::PrepareSource() {
  const Bitmap* source = state_.document.sourceBitmap.get();
  if (!source) return false;
  if (source_ && source_->Original() == source) return true;
  auto prepared = std::make_shared<PickSource>();
  if (!prepared->Prepare(*source)) return false;
  source_ = std::move(prepared);
  return true;
}

bool ViewRender::Update() {
  RotationGeometry g;
  if (!CurrentGeometry(state_, &g)) return false;
  if (!TurnedPictureFits(g.outputWidth, g.outputHeight)) {
    // As UpdateRotatedImage: what was shown stays, and the status bar says why.
    if (state_.view) state_.view->SetStatusText(LoadResString(StringId::TurnTooLarge));
    return false;
  }
  if (!PrepareSource()) return false;
  if (!geometryValid_ || !SameGeometry(g, geometry_)) {
    // The shown rendering is never written to: the worker renders into other memory, and this
    // one is only lent to it once nothing shows it any more.
    worker_.Cancel();
    if (state_.rotatedBitmap) spare_ = std::move(state_.rotatedBitmap);
    geometry_ = g;
    geometryValid_ = true;
    ++id_;
    state_.rotatedWidth = g.outputWidth;
    state_.rotatedHeight = g.outputHeight;
  }
  if (state_.view) state_.view->SetStatusText(StatusText(state_.edit.Params().angle, state_.zoomPercent));
  return true;
}

void ViewRender::StartWhole() {
  if (state_.rotatedBitmap || !geometryValid_ || !source_ || started_ == id_) return;
  started_ = id_;
  worker_.Start(id_, source_, geometry_, std::move(spare_));
}

void ViewRender::AcceptFinished() {
  BitmapPtr rendering = worker_.Take(id_, false);
  if (rendering && !state_.rotatedBitmap) state_.rotatedBitmap = std::move(rendering);
}

bool ViewRender::MakeWhole() {
  if (state_.rotatedBitmap) return true;
  if (!geometryValid_) return false;
  BitmapPtr rendering;
  RotationGeometry g;
  if (started_ != id_ && CurrentGeometry(state_, &g) && SameGeometry(g, geometry_)) {
    // Not begun yet: the engine's own road is the quickest, with nothing else to make way for.
    rendering = RenderWhole(state_);
    if (rendering && (rendering->width != g.outputWidth || rendering->height != g.outputHeight)) rendering.reset();
  }
  if (!rendering) {
    StartWhole();
    rendering = worker_.Take(id_, true);
  }
  if (!rendering) {
    // The one started earlier failed or was given up: once more, now.
    started_ = 0;
    StartWhole();
    rendering = worker_.Take(id_, true);
  }
  if (rendering) state_.rotatedBitmap = std::move(rendering);
  return state_.rotatedBitmap != nullptr;
}

void ViewRender::Adopt() {
  worker_.Stop();
  spare_.reset();
  ++id_;
  geometryValid_ = false;
  // A new source never takes the address of the one it replaces while that one still lives,
  // so a source prepared for another address is for a picture that is gone.
  if (source_ && source_->Original() != state_.document.sourceBitmap.get()) source_.reset();
  RotationGeometry g;
  if (!CurrentGeometry(state_, &g) || g.outputWidth != state_.rotatedWidth || g.outputHeight != state_.rotatedHeight)
    return;
  const Bitmap* rendering = state_.rotatedBitmap.get();
  if (rendering && (rendering->width != g.outputWidth || rendering->height != g.outputHeight)) return;
  if (!PrepareSource()) return;
  geometry_ = g;
  geometryValid_ = true;
}
