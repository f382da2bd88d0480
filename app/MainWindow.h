#pragma once
// The main window: the menu and its shortcuts, the canvas and the status bar. It carries out
// the commands on the AppState and is the view the re-render and the flows talk to.

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/RecentFiles.h"
#include "app/WindowCommand.h"
#include "resources/Resources.h"
#include "session/AppState.h"
#include "session/EditHistory.h"
#include "session/PictureOpening.h"
#include "session/Prompts.h"

class Canvas;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QShortcut;
class QTimer;

class MainWindow : public QMainWindow, public ViewHost {
  Q_OBJECT

 public:
  MainWindow(AppState& state, Prompts& prompts, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Carries out command `id` as the menu and the shortcuts do; unknown ids do nothing.
  void ExecuteCommand(int id);
  bool HasCommand(int id) const { return commands_.count(id) != 0; }
  // Opens a picture named on the command line, dropped on the window or chosen from the
  // recent list, after asking about unsaved changes. The file is read on a worker, under the
  // busy cursor and "Opening x…" in the status bar, while the window stays responsive; it
  // becomes the open picture once read. Another opening gives up the one in progress.
  void OpenPath(const std::string& path);
  // Gives up the opening in progress (Esc does, or the next opening); the window keeps what it
  // had. False when there was none.
  bool CancelOpening();
  // Esc: gives up, in this order, an opening in progress, the line waiting on the canvas,
  // Straighten by Line. False when there was none of them.
  bool Escape();
  bool OpeningInProgress() const { return opening_.InProgress(); }
  const RecentFiles& Recent() const { return recent_; }
  QMenu* RecentMenu() const { return recentMenu_; }

  // Brings the canvas up to date now when a change is waiting for it. Changes of the view are
  // applied at once, but the canvas follows once the events queued behind them are handled, so
  // that held-down keys show once for the latest state instead of once per key. The canvas
  // renders only what it shows; the whole rendering follows in the background when idle.
  void FlushPendingRender();
  bool RenderPending() const { return renderPending_; }
  // Makes sure the state holds the whole current rendering, waiting for the background
  // rendering or making it now.
  bool MakeWholeRendering();

  // Runs a modal dialog and returns its result; tests replace it to drive the dialog.
  using ModalRunner = std::function<int(QDialog&)>;
  void SetModalRunner(ModalRunner runner) { modalRunner_ = std::move(runner); }

  QAction* Action(int id) const;
  Canvas* CanvasView() const { return canvas_; }
  QString StatusText() const;
  // Checks and greying from the command table; also done whenever a drop-down opens.
  void UpdateMenuStates();
  const EditHistory& History() const { return history_; }

  // ViewHost
  void SetStatusText(const std::string& text) override;
  void CanvasLayoutChanged() override;
  void SetWindowTitle(const std::string& title) override;
  int ZoomPercent() const override;
  void ResetZoom() override;
  void BeginBusy() override;
  void EndBusy() override;
  void CompleteRendering() override { FlushPendingRender(); }
  void ShowNotice(const std::string& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddCommands();  // the table, in MainWindowCommands.cpp
  WindowCommand& AddCommand(int id, std::function<void()> run);
  void BuildMenu();
  void AddRecentMenu(QMenu* menu, const MenuItem& item);
  void FillRecentMenu();
  void OpenRecent(int index);
  void Remember(bool succeeded);
  // Runs an open or a save that may show an error box with its reason, which it then clears.
  bool WithOwnReason(const std::function<bool()>& step);
  // The largest zoom rate up to `largest` at which a rendering of width x height fits the
  // canvas without scroll bars (the least rate when none does).
  int FittingZoom(std::int32_t width, std::int32_t height, int largest) const;
  // Opens the picture `step` places after the open one in its folder (before it for a
  // negative step); at either end nothing happens but a beep.
  void OpenBeside(int step);
  void FitToWindow();
  void ZoomByWheel(bool zoomIn);
  void RestoreWindowGeometry();
  void RequestRender();
  int RunModal(QDialog& dialog);
  // The whole rendering follows once the window has been idle a moment.
  void StartWholeWhenIdle();
  // After a file was opened (or failed to open): the open rendered its edit itself.
  void AdoptOpenedPicture(bool opened);
  // Undo or Redo: the edit goes to the history's step without becoming a step itself.
  void Replay(std::optional<EditParams> (EditHistory::*step)(const EditParams&));
  // The opening's picture has been read: it becomes the open one (or is refused).
  void FinishOpening();
  // The busy cursor and the status text of an opening go.
  void EndOpeningDisplay();

  AppState& state_;
  Prompts& prompts_;
  Canvas* canvas_ = nullptr;
  QLabel* status_ = nullptr;
  std::map<int, WindowCommand> commands_;
  std::map<int, QAction*> actions_;
  RecentFiles recent_;
  QMenu* recentMenu_ = nullptr;
  bool renderPending_ = false;
  ModalRunner modalRunner_;
  QTimer* idleTimer_ = nullptr;
  PictureOpening opening_;
  bool openingShown_ = false;  // the busy cursor and status text of an opening are up
  QString statusBeforeOpening_;
  EditHistory history_;
  bool replaying_ = false;
  bool keyRepeating_ = false;     // the last key event was a held key's repeat
  int runningCommand_ = 0;        // the command being carried out, 0 outside one
  int lastRecordedCommand_ = 0;   // the command that made the last step, 0 for none
};
