#pragma once
// Everything the program knows about the open picture and the view. The application owns one
// and passes it by reference; each test makes its own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"
#include "session/Rendering.h"

// One pair of a file dialog's filter list: a display text and its ';'-separated patterns.
struct FileFilter {
  std::string text;
  std::string patterns;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// What a re-render and the flows need of the window. The main window implements it; tests
// record the calls.
class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  // The rendering changed: lay the canvas out again (scroll bars, centring) and repaint it.
  virtual void CanvasLayoutChanged() = 0;
  virtual void SetWindowTitle(const std::string& title) = 0;
  // The wait cursor, shown between Begin and End (calls may nest).
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  // Saving is about to read the rendering: a view that puts off re-rendering after a change
  // (the window, until the events queued behind it are handled) re-renders now.
  virtual void CompleteRendering() {}
};

// The wait cursor of `view` (if any) for as long as it lives, or until End(), whichever way
// the work ends.
class BusyScope {
 public:
  explicit BusyScope(ViewHost* view) : view_(view) {
    if (view_) view_->BeginBusy();
  }
  ~BusyScope() { End(); }
  void End() {
    if (view_) view_->EndBusy();
    view_ = nullptr;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  ViewHost* view_;
};

// How pictures are written; the window keeps the defaults, spindra-cli sets them from its options.
struct SaveChoices {
  int jpegQuality = 100;      // for re-encoding
  bool losslessJpeg = true;   // quarter turns of a JPEG saved as JPEG move its coefficients
  MetadataChoice metadata;
};

// What a saved file records of the view: a save or an open makes these the state's values,
// and a difference from them is a change the user could lose.
struct SavedView {
  double angle = 0.0;
  SizeRule sizeRule = SizeRule::Grow;
  ColorRef backgroundColor = kNoColor;
};

struct AppState {
  std::string filePath;                 // empty when no picture is open; kept whole
  ImageFileType fileType = kFileTypeBmp;
  SizeRule sizeRule = SizeRule::Grow;
  BitmapPtr sourceBitmap;               // the picture as loaded, never changed
  Rendering rendering;                  // the source as turned: its geometry, its pixels
  ColorRef backgroundColor = kNoColor;  // kNoColor: transparent
  std::int32_t zoomPercent = 100;
  std::int32_t scrollX = -1;            // -1: fits, centred, no scroll bar
  std::int32_t scrollY = -1;
  ColorRef gifTransparentColor = kNoColor;
  std::array<ColorRef, 16> customColors = MakeWhiteCustomColors();
  ViewHost* view = nullptr;             // stands in for the main window, canvas and status bar
  std::vector<FileFilter> openFilter;   // the Open and Save As dialogs' filter lists,
  std::vector<FileFilter> saveFilter;   // filled once by BuildFileFilters
  double angle = 0.0;                   // radians, not normalised
  double dragAngle = 0.0;               // radians, in [0, 2 pi) during a drag
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  bool dragging = false;
  Point dragStart;
  Point dragCurrent;
  float dpi = 0.0f;                     // dots per inch of the open picture; 0 = none
  PictureMetadata metadata;             // what the open file carries beside its pixels
  std::vector<std::uint8_t> jpegSource; // the bytes of an opened JPEG, for lossless saves
  SaveChoices saveChoices;
  SavedView savedView;                  // the view as of the last open or save

  static std::array<ColorRef, 16> MakeWhiteCustomColors() {
    std::array<ColorRef, 16> colors;
    colors.fill(kWhite);
    return colors;
  }
};
