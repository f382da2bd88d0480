#pragma once
// The steps the user can take back: each change of the edit, as the edit it replaced. A held
// key's repeats continue the step its first press began, so that one Undo takes back the whole
// hold. Opening a picture starts a new history.

#include <optional>
#include <vector>

#include "session/Edit.h"

class EditHistory {
 public:
  // A change replaced `before`. With `continuesLast`, it belongs to the last step, which then
  // still goes back to that step's own start. Any new step drops what could be redone.
  void Record(const EditParams& before, bool continuesLast);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The edit to go back (or forward) to, `current` kept for the other way; nothing when there
  // is no step that way.
  std::optional<EditParams> Undo(const EditParams& current);
  std::optional<EditParams> Redo(const EditParams& current);
  void Clear();

 private:
  std::vector<EditParams> undo_;
  std::vector<EditParams> redo_;
};
