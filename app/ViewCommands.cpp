/*
 * Turns a command id into a change of the angle, zoom, size rule or background colour. Rotation
 * steps add up in radians and are not wrapped at a full turn. The result tells whether the id was
 * known, not whether a value changed: zooming in at the maximum still gives true.
 */
#include "app/ViewCommands.h"

#include <numbers>

#include "resources/Resources.h"

double RotationStep(double degrees) { return degrees * std::numbers::pi / 180; }

bool ApplyViewCommand(AppState& state, int id) {
  switch (id) {
    case kCmdRotateMinus01: state.angle -= RotationStep(0.1); return true;
    case kCmdRotateMinus1: state.angle -= RotationStep(1); return true;
    case kCmdRotateMinus10: state.angle -= RotationStep(10); return true;
    case kCmdRotateMinus30: state.angle -= RotationStep(30); return true;
    case kCmdRotateMinus90: state.angle -= RotationStep(90); return true;
    case kCmdRotatePlus01: state.angle += RotationStep(0.1); return true;
    case kCmdRotatePlus1: state.angle += RotationStep(1); return true;
    case kCmdRotatePlus10: state.angle += RotationStep(10); return true;
    case kCmdRotatePlus30: state.angle += RotationStep(30); return true;
    case kCmdRotatePlus90: state.angle += RotationStep(90); return true;
    case kCmdZoom25: state.zoomPercent = 25; return true;
    case kCmdZoom50: state.zoomPercent = 50; return true;
    case kCmdZoom100: state.zoomPercent = 100; return true;
    case kCmdZoom150: state.zoomPercent = 150; return true;
    case kCmdZoom200: state.zoomPercent = 200; return true;
    case kCmdZoomIn:
      // Testing against half the maximum caps the result before doubling: 400 gives 800, and 500
      // gives 800 too.
      state.zoomPercent = state.zoomPercent > kMaxZoomPercent / 2 ? kMaxZoomPercent : state.zoomPercent * 2;
      return true;
    case kCmdZoomOut:
      state.zoomPercent /= 2;
      // 16 would become 8 and is raised to 10, so zooming in again gives 20.
      if (state.zoomPercent < kMinZoomPercent) state.zoomPercent = kMinZoomPercent;
      return true;
    case kCmdGrow: state.sizeRule = state.sizeRule == SizeRule::Grow ? SizeRule::Keep : SizeRule::Grow; return true;
    // Switching transparency off sets white, whatever colour was there before.
    case kCmdTransparent: state.backgroundColor = state.backgroundColor == kNoColor ? kWhite : kNoColor; return true;
    default: return false;
  }
}
