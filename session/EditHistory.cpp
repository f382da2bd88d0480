/*
 * Keeps two stacks of whole edits; undoing or redoing pops one and pushes the current edit on the
 * other.
 */
#include "session/EditHistory.h"

void EditHistory::Record(const EditParams& before, bool continuesLast) {
  redo_.clear();
  // A repeat keeps the step's first `before`; with no step to continue, it starts one.
  if (continuesLast && !undo_.empty()) return;
  undo_.push_back(before);
}

std::optional<EditParams> EditHistory::Undo(const EditParams& current) {
  if (undo_.empty()) return std::nullopt;
  const EditParams back = undo_.back();
  undo_.pop_back();
  redo_.push_back(current);
  return back;
}

std::optional<EditParams> EditHistory::Redo(const EditParams& current) {
  if (redo_.empty()) return std::nullopt;
  const EditParams forward = redo_.back();
  redo_.pop_back();
  undo_.push_back(current);
  return forward;
}

void EditHistory::Clear() {
  undo_.clear();
  redo_.clear();
}
