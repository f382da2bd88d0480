/*
 * Compares the view's angle, size rule and background with the snapshot in savedView, which
 * MarkViewSaved refreshes, and turns a difference into a question whose answer decides whether the
 * caller may go on.
 */
#include "session/UnsavedChanges.h"

#include "platform/PathParts.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "session/Flows.h"

void MarkViewSaved(AppState& state) {
  state.savedView = SavedView{state.angle, state.sizeRule, state.backgroundColor};
}

bool HasUnsavedChanges(const AppState& state) {
  // Without a path or a source picture nothing counts as unsaved, so no question is asked.
  if (state.filePath.empty() || !state.sourceBitmap) return false;
  const SavedView& saved = state.savedView;
  return state.angle != saved.angle || state.sizeRule != saved.sizeRule ||
         state.backgroundColor != saved.backgroundColor;
}

bool ResolveUnsavedChanges(AppState& state, Prompts& prompts) {
  if (!HasUnsavedChanges(state)) return true;
  const std::string question =
      FormatResText(LoadResString(StringId::SaveChangesQuestion), {BaseNameOf(state.filePath)});
  switch (prompts.AskSaveChanges(question)) {
    case SaveChangesAnswer::Save: return SaveCurrentFile(state, prompts);
    case SaveChangesAnswer::Discard: return true;
    case SaveChangesAnswer::Cancel: return false;
  }
  return false;
}
