// The window's command table: every command of the menu, the keys and the recent list, with
// the state its item shows. A new command is one row here (and its item in the menu).

#include <QTimer>

#include "app/AboutBox.h"
#include "app/AngleInputDialog.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/ViewCommands.h"
#include "session/AutoLevel.h"
#include "session/Flows.h"
#include "view/Canvas.h"

// Ids are unique keys: adding one twice replaces the earlier row, conditions included. The row
// starts with no enabled or checked condition, which UpdateMenuStates skips, and not as a step.
// The returned reference, into a map whose entries stay put as others are added, lets the caller
// chain the conditions on.
WindowCommand& MainWindow::AddCommand(int id, std::function<void()> run) {
  WindowCommand& command = commands_[id];
  command = WindowCommand{std::move(run), {}, {}, false};
  return command;
}

// Must run before BuildMenu, which makes an item checkable only if its row already has a checked
// condition. Rows marked Step change the view and get their rendering requested by ExecuteCommand;
// before the others it brings a waiting rendering up to date, and they request their own when they
// need one.
void MainWindow::AddCommands() {
  const auto open = [this] { return !state_.document.filePath.empty(); };

  AddCommand(kCmdOpen, [this] {
    const bool opened = WithOwnReason([this] { return ShowOpenDialog(state_, prompts_); });
    Remember(opened);
    // Called after a failure too: the undo history is then kept, and the whole rendering is still
    // scheduled if it is pending.
    AdoptOpenedPicture(opened);
  });
  AddCommand(kCmdSave, [this] { Remember(WithOwnReason([this] { return SaveCurrentFile(state_, prompts_); })); }).EnabledWhen(open);
  AddCommand(kCmdSaveAs, [this] { Remember(WithOwnReason([this] { return ShowSaveAsDialog(state_, prompts_); })); })
      .EnabledWhen(open);
  AddCommand(kCmdNextPicture, [this] { OpenBeside(1); }).EnabledWhen(open);
  AddCommand(kCmdPreviousPicture, [this] { OpenBeside(-1); }).EnabledWhen(open);
  AddCommand(kCmdClearRecent, [this] {
    recent_.Clear();
    FillRecentMenu();
  });
  // Every slot gets its row now, though FillRecentMenu makes items only for listed files. Both
  // count ids the same way, so the third file is kCmdRecentFile1 + 2.
  for (int i = 0; i < kMaxRecentFiles; ++i) AddCommand(kCmdRecentFile1 + i, [this, i] { OpenRecent(i); });
  // Closing may ask about unsaved changes. Left to the event loop, it starts after ExecuteCommand
  // has reset runningCommand_ and updated the menu.
  AddCommand(kCmdExit, [this] { QTimer::singleShot(0, this, [this] { close(); }); });

  AddCommand(kCmdUndo, [this] { Replay(&EditHistory::Undo); })
      .EnabledWhen([this] { return history_.CanUndo(); })
      .Step();
  AddCommand(kCmdRedo, [this] { Replay(&EditHistory::Redo); })
      .EnabledWhen([this] { return history_.CanRedo(); })
      .Step();

  const std::pair<int, double> steps[] = {
      {kCmdRotateMinus01, -0.1}, {kCmdRotateMinus1, -1}, {kCmdRotateMinus10, -10}, {kCmdRotateMinus30, -30},
      {kCmdRotateMinus90, -90},  {kCmdRotatePlus01, 0.1}, {kCmdRotatePlus1, 1},    {kCmdRotatePlus10, 10},
      {kCmdRotatePlus30, 30},    {kCmdRotatePlus90, 90},
  };
  for (const auto& [id, degrees] : steps) {
    const double step = RotationStep(degrees);
    AddCommand(id, [this, step] {
      const EditParams& edit = state_.edit.Params();
      // The turn adds to the current angle, so repeated commands accumulate. Apply reaches the
      // listener set in the constructor, which records the undo step.
      state_.edit.Apply(edit.WithAngle(edit.angle + step));
    }).Step();
  }
  AddCommand(kCmdRotateByAngle, [this] {
    AngleInputDialog dialog(state_, this);
    RunModal(dialog);
    // The dialog works on state_ itself and its result is not read, so a rendering is requested
    // however it ends.
    RequestRender();
  });
  AddCommand(kCmdStraightenByLine, [this] { canvas_->BeginLineMode(); }).EnabledWhen(open);
  AddCommand(kCmdAutoLevel, [this] {
    if (std::optional<LevelEstimate> level = ApplyAutoLevel(state_)) canvas_->ShowLevelLines(std::move(level->lines));
  }).EnabledWhen(open);

  const std::pair<int, int> presets[] = {
      {kCmdZoom25, 25}, {kCmdZoom50, 50}, {kCmdZoom100, 100}, {kCmdZoom150, 150}, {kCmdZoom200, 200}};
  for (const auto& [id, zoom] : presets) {
    // The check needs an exact match: at 73 % after Fit to Window no preset is checked, which the
    // zoom group's optional exclusivity permits.
    AddCommand(id, [this, zoom] { canvas_->SetZoomPercent(zoom); })
        .CheckedWhen([this, zoom] { return canvas_->ZoomPercent() == zoom; })
        .Step();
  }
  // The condition only greys the item. ZoomByWheel comes through ExecuteCommand, which does not
  // test it, so this can also run at the limit.
  AddCommand(kCmdZoomIn, [this] { canvas_->SetZoomPercent(ZoomedIn(canvas_->ZoomPercent())); })
      .EnabledWhen([this] { return canvas_->ZoomPercent() < kMaxZoomPercent; })
      .Step();
  AddCommand(kCmdZoomOut, [this] { canvas_->SetZoomPercent(ZoomedOut(canvas_->ZoomPercent())); })
      .EnabledWhen([this] { return canvas_->ZoomPercent() > kMinZoomPercent; })
      .Step();
  // Not a step, because FitToWindow measures the rendering: a turn still waiting has to be
  // rendered first, or the old size would be fitted.
  AddCommand(kCmdFitToWindow, [this] { FitToWindow(); }).EnabledWhen(open);
  AddCommand(kCmdShowGrid, [this] { canvas_->SetGridShown(!canvas_->GridShown()); })
      .CheckedWhen([this] { return canvas_->GridShown(); });

  // Grow and crop to fit exclude each other; with both off the size is kept.
  for (const SizeRule rule : {SizeRule::Grow, SizeRule::CropToFit}) {
    AddCommand(rule == SizeRule::Grow ? kCmdGrow : kCmdCropToFit, [this, rule] {
      const EditParams& edit = state_.edit.Params();
      // Choosing the active rule again turns it off: with Grow on, Grow gives Keep, while crop to
      // fit replaces it directly.
      state_.edit.Apply(edit.WithSizeRule(edit.sizeRule == rule ? SizeRule::Keep : rule));
    })
        .CheckedWhen([this, rule] { return state_.edit.Params().sizeRule == rule; })
        .Step();
  }
  // The interpolation is a setting of the program, not an edit: it is kept between runs and
  // never makes the picture changed.
  for (const Interpolation interpolation : {Interpolation::Bilinear, Interpolation::Sharp}) {
    AddCommand(interpolation == Interpolation::Bilinear ? kCmdBilinear : kCmdSharp, [this, interpolation] {
      if (state_.interpolation == interpolation) return;
      state_.interpolation = interpolation;
      StoreInterpolation(interpolation);
      RequestRender();
    }).CheckedWhen([this, interpolation] { return state_.interpolation == interpolation; });
  }
  AddCommand(kCmdTransparent, [this] {
    const EditParams& edit = state_.edit.Params();
    // Switching transparency off gives white, not the colour that was set before it: red becomes
    // none, then white.
    state_.edit.Apply(edit.WithBackground(edit.background == kNoColor ? kWhite : kNoColor));
  })
      .CheckedWhen([this] { return state_.edit.Params().background == kNoColor; })
      .Step();
  AddCommand(kCmdBackgroundColor, [this] {
    // Cancelled, the chooser changes nothing: the colour set before stays.
    ColorRef colour = state_.edit.Params().background;
    if (PickColor(state_, prompts_, &colour, LoadResString(StringId::BackgroundColorTitle)))
      state_.edit.Apply(state_.edit.Params().WithBackground(colour));
  });

  AddCommand(kCmdAbout, [this] {
    AboutBox box(this);
    RunModal(box);
  });
}
