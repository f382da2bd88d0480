#pragma once
// The canvas's one rule for which rendering pixel a screen pixel shows. Screen pixel x of a
// picture drawn from `edge`, `zoomed` pixels long for a rendering `length` pixels long, shows
// rendering pixel floor((x - edge) * length / zoomed); rows the same way, counted from the
// top. The canvas draws whole renderings and rendered-alone pixels by this rule alike, so the
// two always show the same pixels.

#include <cstdint>
#include <vector>

struct AxisPick {
  std::int64_t first = 0;             // the screen coordinate of picks[0]
  std::vector<std::int32_t> picks;    // one rendering index per screen pixel from `first` on
  bool Empty() const { return picks.empty(); }
};

// The screen pixels of [low, high) that lie over the picture, and the rendering pixel each
// shows. Empty when none does or the zoomed length is 0.
AxisPick PickAxis(std::int64_t low, std::int64_t high, std::int64_t edge, std::int32_t length, std::int32_t zoomed);
