#pragma once
// Changes the user has not saved: the edit differs from the one at the last open or save.
// Before the picture goes away (the window closes, another picture opens), the user is asked
// whether to save them.

#include "session/AppState.h"
#include "session/Prompts.h"

// The current edit becomes the one a saved file holds.
void MarkEditSaved(AppState& state);
[[nodiscard]] bool HasUnsavedChanges(const AppState& state);

// True when the picture may go: nothing unsaved, the changes saved, or discarded. False when
// the user cancelled or the save failed or was cancelled; the picture then stays as it is.
[[nodiscard]] bool ResolveUnsavedChanges(AppState& state, Prompts& prompts);
