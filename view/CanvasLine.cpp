// Straighten by Line on the canvas: drawing the line, its handles and keys, applying and
// cancelling it. The ends are kept on the rendering, in its pixels, so that zooming and
// scrolling while the line waits keep it on the spot it was drawn along.

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "session/Render.h"
#include "view/Canvas.h"

namespace {

// A handle is a square this many logical pixels from its centre to its side; the pointer takes
// it a little beyond.
constexpr double kHandleHalf = 4;
constexpr double kHandleReach = 7;

}  // namespace

void Canvas::BeginLineMode() {
  if (!state_.document.sourceBitmap) return;
  CancelDrag();
  lineMode_ = true;
  DropLine();
  viewport()->setCursor(Qt::CrossCursor);
  ShowLineStatus();
}

void Canvas::EndLineMode() {
  if (!lineMode_) return;
  DropLine();
  lineMode_ = false;
  viewport()->unsetCursor();
  if (state_.view && state_.document.sourceBitmap) state_.view->SetStatusText(StatusText(state_, state_.edit.Params().angle, zoomPercent_));
}

void Canvas::DropLine() {
  if (HoldsGrab()) viewport()->releaseMouse();
  lineShown_ = lineWaiting_ = linePressPending_ = lineClicked_ = false;
  lineGrab_ = -1;
  viewport()->update();
}

void Canvas::LoseLinePointer() {
  if (!lineMode_) return;
  if (!lineWaiting_) {
    EndLineMode();
    return;
  }
  if (HoldsGrab()) viewport()->releaseMouse();
  lineGrab_ = -1;
  linePressPending_ = false;
  viewport()->update();
  ShowLineStatus();
}

bool Canvas::CancelLine() {
  if (lineShown_) {
    DropLine();
    ShowLineStatus();
    return true;
  }
  if (!lineMode_) return false;
  EndLineMode();
  return true;
}

bool Canvas::ApplyLine() {
  if (!lineWaiting_) return false;
  const double tilt = LineTiltDegrees(lineEnds_[0], lineEnds_[1]);
  EndLineMode();
  CommitAngle(StraightenedAngle(state_.edit.Params().angle, tilt));
  return true;
}

void Canvas::ShowLineStatus() {
  if (!state_.view || !lineMode_) return;
  if (!lineShown_) {
    state_.view->SetStatusText(LoadResString(StringId::LineModePrompt));
    return;
  }
  const StringId text = lineWaiting_ ? StringId::LineAdjustStatus : StringId::LineAngleStatus;
  state_.view->SetStatusText(FormatResText(LoadResString(text), {LineTiltDegrees(lineEnds_[0], lineEnds_[1])}));
}

PicturePoint Canvas::ToPicture(Point screen) const {
  const Frame frame = RenderingFrame();
  if (frame.zoomedWidth <= 0 || frame.zoomedHeight <= 0) return {};
  return PicturePoint{static_cast<double>(screen.x - frame.left) * frame.width / frame.zoomedWidth,
                      static_cast<double>(screen.y - frame.top) * frame.height / frame.zoomedHeight};
}

Point Canvas::LineEndOnScreen(int end) const {
  const Frame frame = RenderingFrame();
  const PicturePoint& p = lineEnds_[end == 0 ? 0 : 1];
  if (frame.width <= 0 || frame.height <= 0) return {};
  const auto place = [](double at, std::int64_t edge, std::int32_t zoomed, std::int32_t length) {
    const double x = static_cast<double>(edge) + at * zoomed / length;
    // Far off screen (a huge zoom) it is only ever drawn clipped.
    return static_cast<std::int32_t>(std::lround(std::clamp(x, -1e9, 1e9)));
  };
  return Point{place(p.x, frame.left, frame.zoomedWidth, frame.width), place(p.y, frame.top, frame.zoomedHeight, frame.height)};
}

int Canvas::HandleAt(Point at) const {
  const double reach = kHandleReach * PixelRatio();
  int found = -1;
  double nearest = 0;
  for (int end = 0; end < 2; ++end) {
    const Point handle = LineEndOnScreen(end);
    const double dx = std::abs(static_cast<double>(at.x) - handle.x), dy = std::abs(static_cast<double>(at.y) - handle.y);
    if (dx > reach || dy > reach) continue;
    if (found < 0 || dx + dy < nearest) {
      found = end;
      nearest = dx + dy;
    }
  }
  return found;
}

void Canvas::LinePress(Point at) {
  viewport()->grabMouse();
  linePress_ = at;
  const int handle = lineWaiting_ ? HandleAt(at) : -1;
  if (handle >= 0) {
    const Point centre = LineEndOnScreen(handle);
    lineGrab_ = lineLastMoved_ = handle;
    grabDx_ = centre.x - at.x;
    grabDy_ = centre.y - at.y;
    return;
  }
  grabDx_ = grabDy_ = 0;
  if (lineWaiting_) {
    // The waiting line stays until the pointer moves: a click (the first of a double click)
    // leaves it as it is.
    linePressPending_ = true;
    return;
  }
  lineEnds_[0] = lineEnds_[1] = ToPicture(at);
  lineGeometry_ = state_.rendering.Geometry();
  lineShown_ = true;
  lineGrab_ = 1;
  viewport()->update();
}

void Canvas::LineMove(Point at) {
  if (lineGrab_ < 0 && !linePressPending_) return;
  if (!HoldsGrab()) {
    LoseLinePointer();
    return;
  }
  if (linePressPending_) {
    if (at.x == linePress_.x && at.y == linePress_.y) return;
    // A new line in place of the waiting one.
    linePressPending_ = false;
    lineWaiting_ = false;
    lineEnds_[0] = ToPicture(linePress_);
    lineGeometry_ = state_.rendering.Geometry();
    lineGrab_ = 1;
  }
  lineEnds_[lineGrab_] = ToPicture(Point{at.x + grabDx_, at.y + grabDy_});
  viewport()->update();
  ShowLineStatus();
}

void Canvas::LineRelease(Point at) {
  if (lineGrab_ < 0 && !linePressPending_) {
    // The button went down elsewhere; a waiting line stays.
    if (!lineWaiting_) EndLineMode();
    return;
  }
  if (!HoldsGrab()) {
    LoseLinePointer();
    return;
  }
  viewport()->releaseMouse();
  // Only a click that moved nothing can be the first of a double click that applies the line:
  // pressing a handle again just after dragging it goes on adjusting.
  lineClicked_ = (lineWaiting_ || linePressPending_) && at.x == linePress_.x && at.y == linePress_.y;
  if (linePressPending_) {
    linePressPending_ = false;
    return;
  }
  const int end = lineGrab_;
  lineGrab_ = -1;
  lineEnds_[end] = ToPicture(Point{at.x + grabDx_, at.y + grabDy_});
  if (!lineWaiting_) {
    // A new line: one of no length was a click, which ends the mode.
    if (lineEnds_[0].x == lineEnds_[1].x && lineEnds_[0].y == lineEnds_[1].y) {
      EndLineMode();
      return;
    }
    lineWaiting_ = true;
    lineLastMoved_ = 1;
  }
  viewport()->update();
  ShowLineStatus();
}

bool Canvas::LineKey(QKeyEvent* event) {
  if (!lineShown_) return false;
  // Keys work on a waiting line; while the pointer holds one, they wait too.
  const bool adjustable = lineWaiting_ && lineGrab_ < 0 && !linePressPending_;
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && adjustable) {
    ApplyLine();
    event->accept();
    return true;
  }
  // The arrows with Shift or alone (Ctrl turns the picture); the keypad's count as well. While
  // the line is shown they never scroll the view from under it.
  const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  int dx = 0, dy = 0;
  if (key == Qt::Key_Left) dx = -1;
  if (key == Qt::Key_Right) dx = 1;
  if (key == Qt::Key_Up) dy = -1;
  if (key == Qt::Key_Down) dy = 1;
  if ((dx == 0 && dy == 0) || others != Qt::NoModifier) return false;
  const int pixels = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
  const Frame frame = RenderingFrame();
  if (adjustable && frame.zoomedWidth > 0 && frame.zoomedHeight > 0) {
    // One screen pixel is width / zoomedWidth pixels of the rendering.
    PicturePoint& p = lineEnds_[lineLastMoved_];
    p.x += static_cast<double>(dx * pixels) * frame.width / frame.zoomedWidth;
    p.y += static_cast<double>(dy * pixels) * frame.height / frame.zoomedHeight;
    viewport()->update();
    ShowLineStatus();
  }
  event->accept();
  return true;
}

void Canvas::DrawLine(QPainter& painter) {
  const Point a = LineEndOnScreen(0), b = LineEndOnScreen(1);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Inverting what lies beneath keeps the line visible on any picture.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QPen(Qt::white, 0));
  painter.drawLine(QPoint(a.x, a.y), QPoint(b.x, b.y));
  if (!lineWaiting_) return;
  // White squares edged in black, like the grid's lines, over light and dark alike.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int half = static_cast<int>(std::lround(kHandleHalf * PixelRatio()));
  for (const Point& end : {a, b}) {
    const QRect square(end.x - half, end.y - half, 2 * half + 1, 2 * half + 1);
    painter.fillRect(square, Qt::black);
    painter.fillRect(square.adjusted(1, 1, -1, -1), Qt::white);
  }
}
