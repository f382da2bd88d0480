#include "view/Canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "session/Render.h"
#include "view/CanvasGeometry.h"
#include "view/CanvasPick.h"
#include "view/DragGeometry.h"
#include "view/LevelLines.h"
#include "view/LineGeometry.h"

namespace {

constexpr int kLineStep = 10;

void ApplyScrollBar(QScrollBar* bar, const ScrollBarSetup& setup) {
  if (!setup.visible) {
    bar->setRange(0, 0);
    return;
  }
  bar->setRange(0, setup.maximum);
  bar->setPageStep(setup.page);
  bar->setSingleStep(kLineStep);
  bar->setValue(setup.position);
}

}  // namespace

Canvas::Canvas(AppState& state, QWidget* parent) : QAbstractScrollArea(parent), state_(state) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Button);
  viewport()->setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

double Canvas::PixelRatio() const { return viewport()->devicePixelRatioF(); }

QSize Canvas::ClientSize() const {
  const double ratio = PixelRatio();
  return QSize(static_cast<int>(std::lround(viewport()->width() * ratio)),
               static_cast<int>(std::lround(viewport()->height() * ratio)));
}

QSize Canvas::ClientSizeWithoutScrollBars() const {
  const double ratio = PixelRatio();
  const QSize size = maximumViewportSize();
  return QSize(static_cast<int>(std::lround(size.width() * ratio)), static_cast<int>(std::lround(size.height() * ratio)));
}

Point Canvas::PhysicalPoint(const QPointF& logical) const {
  const double ratio = PixelRatio();
  return Point{static_cast<std::int32_t>(std::floor(logical.x() * ratio)),
               static_cast<std::int32_t>(std::floor(logical.y() * ratio))};
}

void Canvas::LayoutChanged() {
  wheelSpot_.reset();
  ++pictureGeneration_;
  // A line lies on the rendering it was drawn over; a turned one is another picture.
  if (lineShown_ && !(state_.rendering.Geometry() == lineGeometry_)) DropLine();
  SetUpScrollBars();
  // The re-render that led here has put the angle in the status bar.
  if (originalShown_ && state_.view)
    state_.view->SetStatusText(LoadResString(StringId::OriginalStatus));
  else if (lineMode_)
    ShowLineStatus();
}

void Canvas::SetUpScrollBars() {
  // Showing or hiding a bar resizes the viewport, which asks for this again; the rounds run
  // here, one after the other, until the layout holds.
  if (settingUp_) {
    setUpAgain_ = true;
    return;
  }
  settingUp_ = true;
  for (int round = 0; round < 4; ++round) {
    setUpAgain_ = false;
    const QSize client = ClientSize();
    const std::int32_t zw = state_.document.sourceBitmap ? ZoomedLength(state_.rendering.Width(), zoomPercent_) : 0;
    const std::int32_t zh = state_.document.sourceBitmap ? ZoomedLength(state_.rendering.Height(), zoomPercent_) : 0;
    const ScrollBarSetup horizontal = SetUpScrollBar(zw, client.width());
    const ScrollBarSetup vertical = SetUpScrollBar(zh, client.height());
    scrollX_ = horizontal.position;
    scrollY_ = vertical.position;
    ApplyScrollBar(horizontalScrollBar(), horizontal);
    ApplyScrollBar(verticalScrollBar(), vertical);
    if (!setUpAgain_) break;
  }
  settingUp_ = false;
  viewport()->update();
}

void Canvas::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  SetUpScrollBars();
  PlaceWheelSpot();
}

void Canvas::scrollContentsBy(int, int) {
  if (settingUp_) return;
  const QSize client = ClientSize();
  // Pixels already on screen move and only the uncovered strip is painted, unless the step is
  // a viewport length or more, the screen's scale is fractional, or an outline, a line or the grid
  // (which follows the visible part of the picture) is on screen.
  const bool canMovePixels =
      PixelRatio() == 1.0 && !dragging_ && !lineShown_ && !originalShown_ && !gridShown_ && levelLines_.empty();
  bool repaintAll = !canMovePixels;
  // Takes one bar's new position (an axis without a bar keeps its place) and gives how far
  // the pixels on screen move along it.
  const auto follow = [&repaintAll](const QScrollBar* bar, std::int32_t& scroll, int clientLength) {
    if (scroll < 0 || bar->maximum() <= 0) return 0;
    const int position = bar->value();
    const std::int64_t delta = static_cast<std::int64_t>(position) - scroll;
    scroll = position;
    if (std::llabs(delta) < clientLength) return static_cast<int>(-delta);
    repaintAll = true;
    return 0;
  };
  const int moveX = follow(horizontalScrollBar(), scrollX_, client.width());
  const int moveY = follow(verticalScrollBar(), scrollY_, client.height());
  if (repaintAll)
    viewport()->update();
  else if (moveX != 0 || moveY != 0)
    viewport()->scroll(moveX, moveY);
}

Canvas::ScreenKey Canvas::CurrentKey() const {
  const QSize client = ClientSize();
  ScreenKey key{pictureGeneration_,         scrollX_,       scrollY_,        zoomPercent_,
                state_.rendering.Width(),   state_.rendering.Height(),       client.width(),
                client.height(),            state_.edit.Params().background};
  SizeRule rule = SizeRule::Grow;
  key.turned = ShownTurn(&key.angle, &rule);
  return key;
}

Canvas::Frame Canvas::RenderingFrame() const {
  const QSize client = ClientSize();
  Frame frame;
  frame.width = state_.rendering.Width();
  frame.height = state_.rendering.Height();
  frame.zoomedWidth = ZoomedLength(frame.width, zoomPercent_);
  frame.zoomedHeight = ZoomedLength(frame.height, zoomPercent_);
  frame.left = PictureEdge(client.width(), frame.zoomedWidth, scrollX_);
  frame.top = PictureEdge(client.height(), frame.zoomedHeight, scrollY_);
  return frame;
}

bool Canvas::ShownTurn(double* angle, SizeRule* rule) const {
  const EditParams& edit = state_.edit.Params();
  if (originalShown_) {
    *angle = 0.0;
    *rule = SizeRule::Grow;
  } else if (dragging_) {
    *angle = edit.angle + dragAngle_;
    *rule = edit.sizeRule;
  } else {
    return false;
  }
  return *angle != edit.angle || *rule != edit.sizeRule;
}

Canvas::Frame Canvas::ShownFrame(RotationGeometry* turned, bool* isTurned) const {
  *isTurned = false;
  double angle = 0;
  SizeRule rule = SizeRule::Grow;
  const RotationGeometry& rendering = state_.rendering.Geometry();
  // Turned from the prepared source; where it has none (or the turn has no size), the
  // rendering stays on show.
  if (!ShownTurn(&angle, &rule) ||
      !ComputeRotationGeometry(rendering.sourceWidth, rendering.sourceHeight, angle, rule, turned) ||
      !state_.rendering.PickTurned(*turned, {}, {}, nullptr, 0))
    return RenderingFrame();
  *isTurned = true;
  // Around the rendering's centre, where the drag turns it.
  const Point centre = Centre();
  Frame frame;
  frame.width = turned->outputWidth;
  frame.height = turned->outputHeight;
  frame.zoomedWidth = ZoomedLength(frame.width, zoomPercent_);
  frame.zoomedHeight = ZoomedLength(frame.height, zoomPercent_);
  frame.left = centre.x - frame.zoomedWidth / 2;
  frame.top = centre.y - frame.zoomedHeight / 2;
  return frame;
}

bool Canvas::ComposeScreen() {
  if (state_.rendering.State() == RenderingState::kEmpty) {
    // Nothing to show yet: looked at again at the next paint.
    screen_.Clear();
    return false;
  }
  const QSize client = ClientSize();
  RotationGeometry turned;
  bool isTurned = false;
  const Frame frame = ShownFrame(&turned, &isTurned);
  const AxisPick columns = PickAxis(0, client.width(), frame.left, frame.width, frame.zoomedWidth);
  const AxisPick rows = PickAxis(0, client.height(), frame.top, frame.height, frame.zoomedHeight);
  ++composeCount_;
  // Memory that could not be had is tried for again at the next paint.
  // Shown as the picture's profile means it; only the screen's copy is converted.
  const DisplayColour* colour = colour_.Active() ? &colour_ : nullptr;
  const ColorRef background = state_.edit.Params().background;
  bool composed = false;
  if (isTurned) {
    const Rendering& rendering = state_.rendering;
    const auto pick = [&rendering, &turned](std::span<const std::int32_t> c, std::span<const std::int32_t> r,
                                            std::uint8_t* out, std::ptrdiff_t stride) {
      rendering.PickTurned(turned, c, r, out, stride);
    };
    composed = screen_.Compose(turned.outputHeight, pick, columns, rows, background, colour);
  } else {
    composed = screen_.Compose(state_.rendering, columns, rows, background, colour);
  }
  return composed || columns.Empty() || rows.Empty();
}

const ScreenPicture& Canvas::Screen() {
  const ScreenKey key = CurrentKey();
  // A new profile means the image shown was converted the old way.
  if (colour_.SetProfile(state_.document.metadata.icc)) screenValid_ = false;
  if (!screenValid_ || !(key == screenKey_)) {
    screenValid_ = ComposeScreen();
    screenKey_ = key;
  }
  return screen_;
}

void Canvas::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (!state_.document.sourceBitmap) return;
  const QImage& image = Screen().Image();
  const double ratio = PixelRatio();
  if (ratio != 1.0) painter.scale(1.0 / ratio, 1.0 / ratio);
  // The image holds the on-screen part of the picture only, so its place fits an int. Qt
  // clips the drawing to the exposed area.
  if (!image.isNull())
    painter.drawImage(QPoint(static_cast<int>(screen_.Left()), static_cast<int>(screen_.Top())), image);
  // The grid stays where the rendering lies while a drag turns the picture beneath it: a fixed
  // measure to level by.
  if (gridShown_) {
    const Frame frame = RenderingFrame();
    DrawGrid(painter, frame.left, frame.top, frame.zoomedWidth, frame.zoomedHeight);
  }
  double shownAngle = 0;
  SizeRule shownRule = SizeRule::Grow;
  if (!levelLines_.empty() && !ShownTurn(&shownAngle, &shownRule)) DrawLevelLines(painter);
  if (dragging_) DrawDragOutline(painter);
  if (lineShown_ && !originalShown_) DrawLine(painter);
}

Point Canvas::Centre() const {
  const QSize client = ClientSize();
  return Point{PictureCentre(client.width(), ZoomedLength(state_.rendering.Width(), zoomPercent_), scrollX_),
               PictureCentre(client.height(), ZoomedLength(state_.rendering.Height(), zoomPercent_), scrollY_)};
}

void Canvas::UpdateDragAngle() { dragAngle_ = SweptAngle(dragStart_, dragCurrent_, Centre()); }

void Canvas::SetGridShown(bool shown) {
  gridShown_ = shown;
  viewport()->update();
}

// In physical pixels: each line is one pixel of white with one pixel of dark shadow to its
// right or below, so it shows on light and dark pictures alike.
void Canvas::DrawGrid(QPainter& painter, std::int64_t left, std::int64_t top, std::int64_t zoomedWidth,
                      std::int64_t zoomedHeight) {
  const QSize client = ClientSize();
  const std::int64_t x0 = std::max<std::int64_t>(left, 0), x1 = std::min<std::int64_t>(left + zoomedWidth, client.width());
  const std::int64_t y0 = std::max<std::int64_t>(top, 0), y1 = std::min<std::int64_t>(top + zoomedHeight, client.height());
  if (x1 - x0 < 2 || y1 - y0 < 2) return;
  const QColor shadow(0, 0, 0, 160);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (int i = 1; i < 9; ++i) {
    const int x = static_cast<int>(x0 + (x1 - x0) * i / 9), y = static_cast<int>(y0 + (y1 - y0) * i / 9);
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    painter.fillRect(QRect(x + 1, static_cast<int>(y0), 1, h), shadow);
    painter.fillRect(QRect(static_cast<int>(x0), y + 1, w, 1), shadow);
    painter.fillRect(QRect(x, static_cast<int>(y0), 1, h), Qt::white);
    painter.fillRect(QRect(static_cast<int>(x0), y, w, 1), Qt::white);
  }
}

void Canvas::ShowLevelLines(std::vector<LevelLine> lines) {
  if (!levelLinesTimer_) {
    levelLinesTimer_ = new QTimer(this);
    levelLinesTimer_->setSingleShot(true);
    levelLinesTimer_->setInterval(2000);
    connect(levelLinesTimer_, &QTimer::timeout, this, [this] {
      levelLines_.clear();
      viewport()->update();
    });
  }
  levelLines_ = std::move(lines);
  levelLinesAngle_ = state_.edit.Params().angle;
  levelLinesTimer_->start();
  viewport()->update();
}

// In the grid's style: one physical pixel of white over one of dark shadow beside it.
void Canvas::DrawLevelLines(QPainter& painter) {
  if (state_.edit.Params().angle != levelLinesAngle_ || state_.rendering.Width() <= 0) return;
  const QSize client = ClientSize();
  const std::int32_t zw = ZoomedLength(state_.rendering.Width(), zoomPercent_);
  const std::int32_t zh = ZoomedLength(state_.rendering.Height(), zoomPercent_);
  const auto shown = LevelLinesOnScreen(levelLines_, state_.document.sourceWidth, state_.document.sourceHeight,
                                        levelLinesAngle_, state_.rendering.Width(), state_.rendering.Height(),
                                        PictureEdge(client.width(), zw, scrollX_),
                                        PictureEdge(client.height(), zh, scrollY_), zw, zh);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const std::pair<QColor, double> passes[] = {{QColor(0, 0, 0, 160), 1.0}, {QColor(Qt::white), 0.0}};
  for (const auto& [colour, offset] : passes) {
    painter.setPen(QPen(colour, 0));
    for (const auto& ends : shown)
      painter.drawLine(QPointF(ends[0] + offset, ends[1] + offset), QPointF(ends[2] + offset, ends[3] + offset));
  }
}

void Canvas::DrawDragOutline(QPainter& painter) {
  // Inverting what lies beneath keeps the outline visible on any picture and any backdrop.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QPen(Qt::white, 0));
  painter.setBrush(Qt::NoBrush);
  const Point centre = Centre();
  painter.drawLine(QPoint(centre.x, centre.y), QPoint(dragCurrent_.x, dragCurrent_.y));
  Outline outline = SourceOutline(state_.document.sourceWidth, state_.document.sourceHeight, zoomPercent_);
  RotatePoints(outline.data(), 4, state_.edit.Params().angle + dragAngle_);
  OffsetPoints(outline.data(), 4, centre.x, centre.y);
  QPoint corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = QPoint(outline[i].x, outline[i].y);
  painter.drawPolygon(corners, 4);
}

bool Canvas::HoldsGrab() const { return QWidget::mouseGrabber() == viewport(); }

void Canvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (beforeUse_) beforeUse_();
  // The original is there to be looked at while the key is held.
  if (!state_.document.sourceBitmap || originalShown_) return;
  if (lineMode_) {
    LinePress(PhysicalPoint(event->position()));
    return;
  }
  dragStart_ = dragCurrent_ = PhysicalPoint(event->position());
  UpdateDragAngle();
  viewport()->grabMouse();
  dragging_ = true;
  viewport()->update();
}

// The second press of a quick double click arrives as a double click alone; after a click over
// a line waiting on the canvas it applies the line, and otherwise starts a drag or a line like
// any other press.
void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && lineWaiting_ && lineClicked_ && !originalShown_) {
    ApplyLine();
    return;
  }
  mousePressEvent(event);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
  if (lineMode_) {
    LineMove(PhysicalPoint(event->position()));
    return;
  }
  if (!dragging_) return;
  if (!HoldsGrab()) {
    CancelDrag();
    return;
  }
  dragCurrent_ = PhysicalPoint(event->position());
  UpdateDragAngle();
  viewport()->update();
  if (state_.view) state_.view->SetStatusText(StatusText(state_, state_.edit.Params().angle + dragAngle_, zoomPercent_));
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (lineMode_) {
    LineRelease(PhysicalPoint(event->position()));
    return;
  }
  if (!HoldsGrab()) {
    // The button went down elsewhere, or the grab was lost meanwhile.
    if (dragging_) CancelDrag();
    return;
  }
  dragCurrent_ = PhysicalPoint(event->position());
  UpdateDragAngle();
  viewport()->releaseMouse();
  dragging_ = false;
  viewport()->update();
  CommitAngle(CommittedAngle(state_.edit.Params().angle, dragAngle_));
  // The turned picture on show gives way to the new rendering at once, not first to the old
  // one for a frame.
  if (beforeUse_) beforeUse_();
}

void Canvas::keyPressEvent(QKeyEvent* event) {
  if (LineKey(event)) return;
  if (event->key() == Qt::Key_Backslash && event->modifiers() == Qt::NoModifier) {
    if (!event->isAutoRepeat()) ShowOriginal(true);
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void Canvas::keyReleaseEvent(QKeyEvent* event) {
  // A held key's repeats come as releases and presses too; only the last release counts.
  if (event->key() == Qt::Key_Backslash && !event->isAutoRepeat()) {
    ShowOriginal(false);
    event->accept();
    return;
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

void Canvas::focusOutEvent(QFocusEvent* event) {
  // The key's release goes elsewhere now.
  ShowOriginal(false);
  QAbstractScrollArea::focusOutEvent(event);
}

void Canvas::ShowOriginal(bool shown) {
  if (shown == originalShown_) return;
  if (shown && (!state_.document.sourceBitmap || dragging_ || HoldsGrab())) return;
  originalShown_ = shown;
  viewport()->update();
  if (!state_.view) return;
  if (shown)
    state_.view->SetStatusText(LoadResString(StringId::OriginalStatus));
  else if (lineMode_)
    ShowLineStatus();
  else
    state_.view->SetStatusText(StatusText(state_, state_.edit.Params().angle, zoomPercent_));
}

void Canvas::CommitAngle(double angle) {
  // The edit's listener re-renders, which sets the status text; an angle that did not change
  // leaves the text of the drag or the line to be put back here.
  if (!state_.edit.Apply(state_.edit.Params().WithAngle(angle)) && state_.view)
    state_.view->SetStatusText(StatusText(state_, state_.edit.Params().angle, zoomPercent_));
}

void Canvas::CancelDrag() {
  LoseLinePointer();
  if (HoldsGrab()) viewport()->releaseMouse();
  if (!dragging_) return;
  dragging_ = false;
  viewport()->update();
}

bool Canvas::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      // Switching to another window takes the pointer away from the drag, and the keyboard
      // from the held key.
      CancelDrag();
      ShowOriginal(false);
      break;
    default:
      break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void Canvas::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    ZoomByWheel(event);
    return;
  }
  // Shift turns the wheel sideways; so does a picture that only overflows sideways.
  const bool onlyHorizontal = horizontalScrollBar()->maximum() > 0 && verticalScrollBar()->maximum() == 0;
  if ((event->modifiers() & Qt::ShiftModifier) || (onlyHorizontal && event->angleDelta().x() == 0)) {
    ScrollSideways(event);
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void Canvas::ScrollSideways(QWheelEvent* event) {
  // Without Shift, which would make the bar jump by pages.
  QWheelEvent sideways(event->position(), event->globalPosition(), event->pixelDelta().transposed(),
                       event->angleDelta().transposed(), event->buttons(), event->modifiers() & ~Qt::ShiftModifier,
                       event->phase(), event->inverted(), event->source());
  QAbstractScrollArea::wheelEvent(&sideways);
  event->setAccepted(sideways.isAccepted());
}

void Canvas::ZoomByWheel(QWheelEvent* event) {
  event->accept();
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / 120;
  wheelRemainder_ %= 120;
  if (notches == 0 || !wheelZoom_ || !state_.document.sourceBitmap) return;

  // The spot under the pointer, as a fraction of the zoomed picture along each axis.
  const Point pointer = PhysicalPoint(event->position());
  const auto fraction = [](std::int32_t at, std::int32_t client, std::int32_t zoomed, std::int32_t scroll) {
    if (zoomed <= 0) return 0.5;
    return static_cast<double>(at - PictureEdge(client, zoomed, scroll)) / zoomed;
  };
  const QSize before = ClientSize();
  const double fx = fraction(pointer.x, before.width(), ZoomedLength(state_.rendering.Width(), zoomPercent_), scrollX_);
  const double fy = fraction(pointer.y, before.height(), ZoomedLength(state_.rendering.Height(), zoomPercent_), scrollY_);

  for (int i = 0; i < std::abs(notches); ++i) wheelZoom_(notches > 0);
  // A bar the zoom shows or hides resizes the viewport later, which lays the picture out
  // centred again: the spot is placed again then.
  wheelSpot_ = WheelSpot{fx, fy, pointer};
  PlaceWheelSpot();
}

void Canvas::PlaceWheelSpot() {
  if (!wheelSpot_) return;
  const double fx = wheelSpot_->fx, fy = wheelSpot_->fy;
  const Point pointer = wheelSpot_->pointer;
  // The layout has centred the picture; scroll it back under the pointer where bars allow. An
  // axis the picture fits along has no bar: the picture moves along it instead, as far as it
  // stays whole in the viewport.
  const QSize after = ClientSize();
  const auto place = [](QScrollBar* bar, std::int32_t& scroll, double spot, std::int32_t at, std::int32_t zoomed,
                        std::int32_t client) {
    if (bar->maximum() > 0) {
      bar->setValue(static_cast<int>(std::lround(spot - at)));
      return;
    }
    const std::int64_t room = static_cast<std::int64_t>(client) - zoomed;
    std::int64_t edge = std::clamp<std::int64_t>(std::llround(at - spot), 0, room);
    if (edge == 1) edge = room >= 2 ? 2 : 0;  // -1 stands for centred
    scroll = static_cast<std::int32_t>(-edge);
  };
  const std::int32_t zw = ZoomedLength(state_.rendering.Width(), zoomPercent_);
  const std::int32_t zh = ZoomedLength(state_.rendering.Height(), zoomPercent_);
  place(horizontalScrollBar(), scrollX_, fx * zw, pointer.x, zw, after.width());
  place(verticalScrollBar(), scrollY_, fy * zh, pointer.y, zh, after.height());
  viewport()->update();
}
