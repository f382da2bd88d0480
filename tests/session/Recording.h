#pragma once
// A window that keeps a record of what the flows asked of it; the user is ScriptedPrompts.

#include <string>
#include <vector>

#include "session/AppState.h"
#include "session/ScriptedPrompts.h"

class RecordingView : public ViewHost {
 public:
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void CanvasLayoutChanged() override { ++layoutChanges; }
  void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
  int ZoomPercent() const override { return zoomPercent; }
  void ResetZoom() override { zoomPercent = 100; }
  void BeginBusy() override {
    ++busyDepth;
    ++busyCalls;
  }
  void EndBusy() override { --busyDepth; }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }

  std::vector<std::string> statusTexts;
  std::vector<std::string> titles;
  std::vector<std::string> notices;
  int layoutChanges = 0;
  int zoomPercent = 100;
  int busyDepth = 0;  // 0 again when every Begin was ended
  int busyCalls = 0;
};
