#pragma once
// What the user has made of the open picture: the angle, the size rule and the background.
// Every change of it goes through Edit::Apply, whatever asked for it (a key, a menu item, the
// typed angle, a drag, a line, the automatic level, the colour chooser, an open's reset,
// spindra-cli's options), so that one listener hears of each change and the comparison with
// the saved file sees them all. Zoom and scrolling are the canvas's, not the picture's, and
// are no edit; nor is a setting that only changes how the rendering is made: its owner asks
// for a re-render itself.

#include <functional>
#include <utility>

#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"

struct EditParams {
  double angle = 0.0;  // radians, not normalised
  SizeRule sizeRule = SizeRule::Grow;
  ColorRef background = kNoColor;  // kNoColor: transparent
  bool operator==(const EditParams&) const = default;

  // These parameters with one of them changed.
  EditParams WithAngle(double radians) const { return Changed(&EditParams::angle, radians); }
  EditParams WithSizeRule(SizeRule rule) const { return Changed(&EditParams::sizeRule, rule); }
  EditParams WithBackground(ColorRef colour) const { return Changed(&EditParams::background, colour); }

 private:
  template <typename T>
  EditParams Changed(T EditParams::*field, T value) const {
    EditParams next = *this;
    next.*field = value;
    return next;
  }
};

class Edit {
 public:
  // Called after each change with the parameters it replaced (a history keeps those).
  using Listener = std::function<void(const EditParams& before)>;

  const EditParams& Params() const { return params_; }
  // Makes `next` the edit. True when that changed anything (the listener has been called);
  // false, and nobody told, when `next` is the edit already.
  bool Apply(const EditParams& next);
  void SetListener(Listener listener) { listener_ = std::move(listener); }

 private:
  EditParams params_;
  Listener listener_;
};
