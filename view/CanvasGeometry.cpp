/*
 * Handles one axis per call: SetUpScrollBar yields a scroll position, or -1 when the picture fits,
 * and PictureEdge and PictureCentre take such a value to place the picture.
 */
#include "view/CanvasGeometry.h"

#include <limits>

std::int32_t ZoomedLength(std::int32_t length, std::int32_t zoomPercent) {
  const std::int64_t zoomed = static_cast<std::int64_t>(length) * zoomPercent / 100;
  if (zoomed > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(zoomed);
}

ScrollBarSetup SetUpScrollBar(std::int32_t zoomed, std::int32_t client) {
  ScrollBarSetup setup;
  if (zoomed <= client) return setup;
  setup.visible = true;
  // Starts centred: a zoomed length of 1000 in a client of 400 gives position 300 and maximum 601.
  setup.position = static_cast<std::int32_t>((static_cast<std::int64_t>(zoomed) - client) / 2);
  const std::int64_t maximum = static_cast<std::int64_t>(zoomed) - client + 1;
  setup.maximum = maximum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                      : static_cast<std::int32_t>(maximum);
  setup.page = client;
  return setup;
}

std::int32_t PictureEdge(std::int32_t client, std::int32_t zoomed, std::int32_t scroll) {
  if (scroll == -1) return static_cast<std::int32_t>((static_cast<std::int64_t>(client) - zoomed) / 2);
  return -scroll;
}

std::int32_t PictureCentre(std::int32_t client, std::int32_t zoomed, std::int32_t scroll) {
  if (scroll == -1) return client / 2;
  // Half the zoomed length, moved by the scroll: 1000 / 2 - 300 = 200, the middle of a 400-pixel
  // client.
  return zoomed / 2 - scroll;
}
