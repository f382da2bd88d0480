#include "app/ViewCommands.h"

#include <numbers>

#include "resources/Resources.h"

double RotationStep(double degrees) { return degrees * std::numbers::pi / 180; }

namespace {

bool Turn(AppState& state, double step) {
  const EditParams& edit = state.edit.Params();
  state.edit.Apply(edit.WithAngle(edit.angle + step));
  return true;
}

// Grow and crop to fit exclude each other; with both off the size is kept.
bool ToggleSizeRule(AppState& state, SizeRule rule) {
  const EditParams& edit = state.edit.Params();
  state.edit.Apply(edit.WithSizeRule(edit.sizeRule == rule ? SizeRule::Keep : rule));
  return true;
}

}  // namespace

bool ApplyViewCommand(AppState& state, int id) {
  switch (id) {
    case kCmdRotateMinus01: return Turn(state, -RotationStep(0.1));
    case kCmdRotateMinus1: return Turn(state, -RotationStep(1));
    case kCmdRotateMinus10: return Turn(state, -RotationStep(10));
    case kCmdRotateMinus30: return Turn(state, -RotationStep(30));
    case kCmdRotateMinus90: return Turn(state, -RotationStep(90));
    case kCmdRotatePlus01: return Turn(state, +RotationStep(0.1));
    case kCmdRotatePlus1: return Turn(state, +RotationStep(1));
    case kCmdRotatePlus10: return Turn(state, +RotationStep(10));
    case kCmdRotatePlus30: return Turn(state, +RotationStep(30));
    case kCmdRotatePlus90: return Turn(state, +RotationStep(90));
    case kCmdZoom25: state.zoomPercent = 25; return true;
    case kCmdZoom50: state.zoomPercent = 50; return true;
    case kCmdZoom100: state.zoomPercent = 100; return true;
    case kCmdZoom150: state.zoomPercent = 150; return true;
    case kCmdZoom200: state.zoomPercent = 200; return true;
    case kCmdZoomIn:
      state.zoomPercent = state.zoomPercent > kMaxZoomPercent / 2 ? kMaxZoomPercent : state.zoomPercent * 2;
      return true;
    case kCmdZoomOut:
      state.zoomPercent /= 2;
      if (state.zoomPercent < kMinZoomPercent) state.zoomPercent = kMinZoomPercent;
      return true;
    case kCmdGrow: return ToggleSizeRule(state, SizeRule::Grow);
    case kCmdCropToFit: return ToggleSizeRule(state, SizeRule::CropToFit);
    case kCmdTransparent: {
      const EditParams& edit = state.edit.Params();
      state.edit.Apply(edit.WithBackground(edit.background == kNoColor ? kWhite : kNoColor));
      return true;
    }
    default: return false;
  }
}
