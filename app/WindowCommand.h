#pragma once
// One row of the window's command table: what a command does and how its menu item shows.

#include <functional>

struct WindowCommand {
  std::function<void()> run;
  std::function<bool()> enabled;  // none: always enabled
  std::function<bool()> checked;  // none: the item has no check mark
  // Changes only the edit or the zoom: the canvas follows once the events queued behind it are
  // handled. Any other command brings the canvas up to date before it runs.
  bool step = false;

  WindowCommand& EnabledWhen(std::function<bool()> test) {
    enabled = std::move(test);
    return *this;
  }
  WindowCommand& CheckedWhen(std::function<bool()> test) {
    checked = std::move(test);
    return *this;
  }
  WindowCommand& Step() {
    step = true;
    return *this;
  }
};
