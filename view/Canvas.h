#pragma once
// The canvas: shows the current rendering at the zoom rate over its backdrop, centred when it
// fits and scrolled otherwise, and turns the picture when the user drags on it. The picture
// comes from the AppState; the view of it (zoom, scrolling, a drag, a line, the grid) is the
// canvas's own. Its arithmetic is in physical screen pixels, so that at 100 % one picture
// pixel covers one screen pixel whatever the display's scale.

#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/LevelEstimate.h"
#include "imaging/RotateGeometry.h"
#include "imaging/SizeRule.h"
#include "session/AppState.h"
#include "view/DisplayColour.h"
#include "view/LineGeometry.h"
#include "view/ScreenPicture.h"

class Canvas : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit Canvas(AppState& state, QWidget* parent = nullptr);

  // The rendering, its backdrop or the zoom changed: set up the scroll bars again (which
  // centres the view) and repaint.
  void LayoutChanged();
  // The viewport's size in physical pixels.
  QSize ClientSize() const;
  // The same with no scroll bar shown: the room a picture that fits has.
  QSize ClientSizeWithoutScrollBars() const;
  // Physical pixels per logical pixel of the viewport.
  double PixelRatio() const;
  // Ends a drag without turning the picture, as when the pointer grab is lost; a line being
  // drawn ends line mode, a line waiting on the canvas stays.
  void CancelDrag();

  // Straighten by Line: the next press-drag-release draws a line, which then stays on the
  // canvas with a handle at each end. Dragging a handle moves that end; the arrow keys nudge the
  // end moved last by one screen pixel (ten with Shift); Enter or a double click applies it: the
  // angle changes so that the line becomes level (or plumb), and the mode ends. Pressing away
  // from the handles draws a new line in its place. A click without movement before any line is
  // drawn, or losing the pointer while drawing one, ends the mode without a change; a waiting
  // line stays when the pointer or the window goes elsewhere.
  void BeginLineMode();
  void EndLineMode();
  bool InLineMode() const { return lineMode_; }
  // Esc: takes the line off the canvas, the mode staying for another one; with no line, ends
  // the mode. False when there was neither.
  bool CancelLine();
  // Applies the line waiting on the canvas; false when there is none.
  bool ApplyLine();
  // A line has been drawn and waits on the canvas to be applied or adjusted.
  bool LineWaiting() const { return lineWaiting_; }
  // The line's ends in physical viewport pixels, where their handles are drawn.
  Point LineEndOnScreen(int end) const;

  // Before and after: while shown, the canvas shows the picture untouched (angle 0, same zoom)
  // and the status bar says so. The backslash key shows it while held.
  void ShowOriginal(bool shown);
  bool OriginalShown() const { return originalShown_; }

  // The zoom rate in percent; the owner lays the canvas out after setting it.
  int ZoomPercent() const { return zoomPercent_; }
  void SetZoomPercent(int zoomPercent) { zoomPercent_ = zoomPercent; }
  // The scroll bars' positions in physical pixels; -1 where the picture fits, centred, with no
  // scroll bar.
  std::int32_t ScrollX() const { return scrollX_; }
  std::int32_t ScrollY() const { return scrollY_; }
  // A drag turning the picture: while it lasts, the angle it has swept, in [0, 2 pi).
  bool Dragging() const { return dragging_; }
  double DragAngle() const { return dragAngle_; }

  // Show Grid: lines at the thirds and ninths of the visible picture, on the screen only.
  void SetGridShown(bool shown);
  bool GridShown() const { return gridShown_; }

  // After Auto Level: the lines it levelled by, drawn over the picture for two seconds (while
  // the angle stays the one they were found for). The timer is there for tests to drive.
  void ShowLevelLines(std::vector<LevelLine> lines);
  bool LevelLinesShown() const { return !levelLines_.empty(); }
  class QTimer* LevelLinesTimer() const { return levelLinesTimer_; }

  // Called before anything reads the rendering (a drag starting), so that a render the owner
  // has put off is done first.
  void SetBeforeUseHandler(std::function<void()> handler) { beforeUse_ = std::move(handler); }

  // Ctrl+wheel: the owner zooms in (true) or out by one step and lays the canvas out again;
  // the canvas then scrolls so that the spot under the pointer stays there.
  void SetWheelZoomHandler(std::function<void(bool zoomIn)> handler) { wheelZoom_ = std::move(handler); }

  // How many times the shown part of the rendering has been laid over its backdrop (once per
  // change of the picture or the view, not per paint).
  int ComposeCount() const { return composeCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void SetUpScrollBars();
  void ZoomByWheel(QWheelEvent* event);
  void ScrollSideways(QWheelEvent* event);
  // The shown part of the picture, composed afresh when the picture or the view changed.
  const ScreenPicture& Screen();
  bool ComposeScreen();
  Point PhysicalPoint(const QPointF& logical) const;
  Point Centre() const;
  void UpdateDragAngle();
  void DrawDragOutline(class QPainter& painter);
  void DrawGrid(class QPainter& painter, std::int64_t left, std::int64_t top, std::int64_t zoomedWidth,
                std::int64_t zoomedHeight);
  void DrawLevelLines(class QPainter& painter);
  bool HoldsGrab() const;
  void CommitAngle(double angle);

  // Where a picture is drawn: its pixel size and its zoomed size and place on the viewport.
  struct Frame {
    std::int32_t width = 0, height = 0, zoomedWidth = 0, zoomedHeight = 0;
    std::int64_t left = 0, top = 0;
  };
  Frame RenderingFrame() const;
  // What the canvas shows instead of the rendering: the source turned by the drag (while a drag
  // lasts) or untouched (the original); nothing when that is the rendering itself.
  bool ShownTurn(double* angle, SizeRule* rule) const;
  // The frame of the shown picture; `turned` gets its geometry when it is not the rendering.
  Frame ShownFrame(RotationGeometry* turned, bool* isTurned) const;

  // The line (in CanvasLine.cpp).
  void LinePress(Point at);
  void LineMove(Point at);
  void LineRelease(Point at);
  bool LineKey(QKeyEvent* event);
  void DropLine();
  // The pointer went elsewhere: a line being drawn ends the mode; a waiting one only stops
  // following it.
  void LoseLinePointer();
  void ShowLineStatus();
  void DrawLine(class QPainter& painter);
  int HandleAt(Point at) const;
  PicturePoint ToPicture(Point screen) const;

  AppState& state_;
  std::function<void()> beforeUse_;
  std::function<void(bool)> wheelZoom_;
  // The picture's spot the last wheel zoom put under the pointer (as fractions of the zoomed
  // picture), kept until the next layout, so that a bar shown or hidden by the zoom keeps it.
  struct WheelSpot {
    double fx, fy;
    Point pointer;
  };
  std::optional<WheelSpot> wheelSpot_;
  void PlaceWheelSpot();
  int wheelRemainder_ = 0;  // eighths of a degree not yet a whole notch (fine-grained wheels)
  bool settingUp_ = false;
  bool setUpAgain_ = false;

  // What the shown image was composed for; any change composes it again.
  struct ScreenKey {
    std::uint64_t picture = 0;
    std::int32_t scrollX = 0, scrollY = 0, zoomPercent = 0, width = 0, height = 0;
    std::int32_t clientWidth = 0, clientHeight = 0;
    ColorRef background = kNoColor;
    bool turned = false;  // the source turned by `angle` instead of the rendering
    double angle = 0;
    bool operator==(const ScreenKey&) const = default;
  };
  ScreenKey CurrentKey() const;

  ScreenPicture screen_;
  DisplayColour colour_;  // the picture's profile to the screen's sRGB
  ScreenKey screenKey_;
  bool screenValid_ = false;
  std::uint64_t pictureGeneration_ = 0;  // counts changes of the picture shown
  int composeCount_ = 0;

  std::int32_t zoomPercent_ = 100;
  std::int32_t scrollX_ = -1, scrollY_ = -1;
  bool dragging_ = false;
  double dragAngle_ = 0.0;
  Point dragStart_, dragCurrent_;  // physical viewport pixels

  bool gridShown_ = false;
  std::vector<LevelLine> levelLines_;  // in the source picture's pixels
  double levelLinesAngle_ = 0;         // the angle they were found for
  class QTimer* levelLinesTimer_ = nullptr;
  bool lineMode_ = false;
  bool lineShown_ = false;    // a line lies on the canvas, being drawn or waiting
  bool lineWaiting_ = false;  // it has been drawn: the handles, the keys and Enter work on it
  int lineGrab_ = -1;         // the end that follows the pointer, -1 for none
  bool linePressPending_ = false;  // pressed away from the handles: a new line once it moves
  bool lineClicked_ = false;       // the last press over the waiting line came up where it went down
  int lineLastMoved_ = 1;
  Point linePress_;                  // physical viewport pixels
  std::int32_t grabDx_ = 0, grabDy_ = 0;  // from the pointer to the grabbed handle's centre
  PicturePoint lineEnds_[2];
  RotationGeometry lineGeometry_;  // the rendering the line lies on

  bool originalShown_ = false;
};
