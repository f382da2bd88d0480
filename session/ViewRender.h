#pragma once
// The window's road from a change of the view to the screen. The new rendering's size is known
// at once (the geometry is computed, not rendered) and the canvas renders only what it shows;
// the whole rendering is made on a worker once the window is idle, or at once where it is
// needed (saving). The state's rendering is either the current one or none: a rendering that
// no longer matches the view is taken out of the state the moment the view changes.

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/RotatePick.h"
#include "session/AppState.h"
#include "session/BackgroundRender.h"

class ViewRender {
 public:
  // `finished` is called on the worker thread when a whole rendering is ready; the owner then
  // calls AcceptFinished on its own thread.
  ViewRender(AppState& state, std::function<void()> finished);

  // Takes the state's angle and size rule in place of UpdateRotatedImage: sets the rendering's
  // size and the status text. False, and nothing changed, when no rendering can be made.
  bool Update();
  // What the canvas renders its pixels from while the state holds no rendering (no source when
  // there is nothing to render).
  const RotationGeometry& Geometry() const { return geometry_; }
  std::shared_ptr<const PickSource> Source() const { return geometryValid_ ? source_ : nullptr; }

  // The window is idle: starts the whole rendering when the state lacks it.
  void StartWhole();
  // Stores a finished rendering in the state if it is still the current one.
  void AcceptFinished();
  // Makes sure the state holds the whole current rendering, waiting for the worker or making it
  // now. False when it cannot be made.
  bool MakeWhole();
  // The state's picture was replaced elsewhere (a file opened, rendered there): forgets what is
  // in hand and takes the state's rendering as the current one.
  void Adopt();
  // Lets go of the source: call before it is replaced.
  void Stop() { worker_.Stop(); }

 private:
  bool PrepareSource();

  AppState& state_;
  BackgroundRender worker_;
  std::shared_ptr<const PickSource> source_;
  RotationGeometry geometry_;
  bool geometryValid_ = false;
  std::uint64_t id_ = 1;       // counts the renderings asked for
  std::uint64_t started_ = 0;  // the last id handed to the worker
  BitmapPtr spare_;            // the rendering last shown, lent to the next one
};
