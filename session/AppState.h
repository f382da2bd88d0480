#pragma once
// Everything a session knows: the open picture, its edit and the rendering; the view of it
// (zoom, scrolling, a drag) is the canvas's. The application owns one and passes it by
// reference; each test makes its own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"
#include "session/Document.h"
#include "session/Edit.h"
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
  // The zoom rate the status text states: the view's own (a view without zoom: 100).
  virtual int ZoomPercent() const { return 100; }
  // A new picture is open: the view starts again at 100 %.
  virtual void ResetZoom() {}
  // The wait cursor, shown between Begin and End (calls may nest).
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  // Saving is about to read the rendering: a view that puts off re-rendering after a change
  // (the window, until the events queued behind it are handled) re-renders now.
  virtual void CompleteRendering() {}
  // Something the user should know of what just happened, shown for a while over the status.
  virtual void ShowNotice(const std::string&) {}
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
  // For re-encoding; 0: a JPEG source's own quality (and sampling), 100 for other sources.
  int jpegQuality = 0;
  int quality = 0;  // HEIF, AVIF, WebP, JPEG XL: 1-100, 0 for their default
  bool losslessJpeg = true;   // quarter turns of a JPEG saved as JPEG move its coefficients
  // A save renders the rows as the writer takes them, band by band, never the whole turned
  // picture, unless it is in hand already or the format needs every pixel at once
  // (spindra-cli; the window has its whole rendering for the screen anyway).
  bool streamed = false;
  MetadataChoice metadata;
};

struct AppState {
  Document document;
  Edit edit;
  EditParams savedEdit;                 // the edit as of the last open or save

  // The document as turned by the edit: its geometry and its pixels.
  Rendering rendering;
  // How renderings read the source: a setting of the program, not an edit of the picture.
  Interpolation interpolation = Interpolation::Bilinear;

  // What the dialogs keep between uses, and how pictures are written.
  std::array<ColorRef, 16> customColors = MakeWhiteCustomColors();
  std::vector<FileFilter> openFilter;   // the Open and Save As dialogs' filter lists,
  std::vector<FileFilter> saveFilter;   // filled once by BuildFileFilters
  SaveChoices saveChoices;

  ViewHost* view = nullptr;             // stands in for the main window, canvas and status bar

  static std::array<ColorRef, 16> MakeWhiteCustomColors() {
    std::array<ColorRef, 16> colors;
    colors.fill(kWhite);
    return colors;
  }
};
