#pragma once
// The canvas's arithmetic, in physical screen pixels: zoomed sizes, where the picture is drawn,
// the scroll-bar set-up and the picture's centre. Halving truncates toward zero throughout.

#include <cstdint>

// width x zoom / 100, truncated; large pictures at high zoom do not overflow (clamped to the
// largest int).
std::int32_t ZoomedLength(std::int32_t length, std::int32_t zoomPercent);

// One scroll bar's set-up for a zoomed length in a viewport length.
struct ScrollBarSetup {
  bool visible = false;
  std::int32_t position = -1;  // -1 when the picture fits: no bar, centred
  std::int32_t maximum = 0;    // the largest position a step can reach: zoomed - viewport + 1
  std::int32_t page = 0;       // one viewport length
};
ScrollBarSetup SetUpScrollBar(std::int32_t zoomed, std::int32_t client);

// The left (top) edge of the drawn picture: centred when `scroll` is -1, else -scroll (a
// picture smaller than the viewport that the wheel zoom moved off the centre: a negative one).
std::int32_t PictureEdge(std::int32_t client, std::int32_t zoomed, std::int32_t scroll);
// The picture's centre in viewport pixels along one axis.
std::int32_t PictureCentre(std::int32_t client, std::int32_t zoomed, std::int32_t scroll);
