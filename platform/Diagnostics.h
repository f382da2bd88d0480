#pragma once
// What a lower layer knows about a failure or a loss, kept for the shell to tell. The window
// says it in its own words (session/Notices.cpp knows each form recorded here: a new reason
// gets its row there); spindra-cli prints these as reason lines.
// Each thread has its own record, so pictures handled side by side do not mix their reasons.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Records why the operation under way fails (e.g. "permission denied"). The first reason
// recorded since the last take wins: it is the cause, what follows is its consequence.
void SetFailureReason(std::string reason);
// The recorded reason (empty when none), clearing it.
[[nodiscard]] std::string TakeFailureReason();

// Records something the user may want to know although the operation goes on (e.g. a damaged
// metadata block left out of the saved file).
void AddNote(std::string note);
// The notes recorded since the last take, oldest first, clearing them.
[[nodiscard]] std::vector<std::string> TakeNotes();

// Records how the operation went where it went another way than it might have, for those who
// ask (spindra-cli --verbose, the window's status bar): e.g. a JPEG re-encoded, not turned
// losslessly.
void AddDetail(std::string detail);
[[nodiscard]] std::vector<std::string> TakeDetails();

// A file whose data ends before its picture does. A reader that meets the end keeps the rows
// it could read whole (its bitmap is cut to them) and records how many; a picture whose every
// row is there but not every detail (a progressive JPEG cut before its last scan) records
// rowsRead == rows.
struct ShortRead {
  std::int32_t rowsRead = 0;
  std::int32_t rows = 0;  // the rows the file declares

  bool Incomplete() const { return rowsRead == rows; }
};
// Records the read under way as cut short; the first record since the last take wins.
void RecordShortRead(ShortRead read);
// The recorded short read (none when the file was whole), clearing it.
[[nodiscard]] std::optional<ShortRead> TakeShortRead();
