/*
 * Compares the edit's parameters with the copy MarkEditSaved took, and asks the user only when
 * they differ.
 */
#include "session/UnsavedChanges.h"

#include "platform/PathParts.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "session/Flows.h"

void MarkEditSaved(AppState& state) {
  state.savedEdit = state.edit.Params();
}

bool HasUnsavedChanges(const AppState& state) {
  // Without a file path or a source bitmap nothing counts as unsaved, so ResolveUnsavedChanges
  // returns true without asking.
  if (state.document.filePath.empty() || !state.document.sourceBitmap) return false;
  return state.edit.Params() != state.savedEdit;
}

bool ResolveUnsavedChanges(AppState& state, Prompts& prompts) {
  if (!HasUnsavedChanges(state)) return true;
  const std::string question =
      FormatResText(LoadResString(StringId::SaveChangesQuestion), {BaseNameOf(state.document.filePath)});
  switch (prompts.AskSaveChanges(question)) {
    case SaveChangesAnswer::Save: return SaveCurrentFile(state, prompts);
    case SaveChangesAnswer::Discard: return true;
    case SaveChangesAnswer::Cancel: return false;
  }
  // Reached only by a value outside the three answers; the picture then stays.
  return false;
}
