/*
 * Holds per-thread records that stay until a Take call on the same thread swaps them for empty
 * ones, so leftovers from one operation reach the next.
 */
#include "platform/Diagnostics.h"

#include <utility>

namespace {

thread_local std::string failureReason;
thread_local std::vector<std::string> notes;
thread_local std::vector<std::string> details;

thread_local std::optional<ShortRead> shortRead;

}  // namespace

void SetFailureReason(std::string reason) {
  // An empty reason leaves the slot open for a later one.
  if (failureReason.empty()) failureReason = std::move(reason);
}

std::string TakeFailureReason() { return std::exchange(failureReason, {}); }

void AddNote(std::string note) { notes.push_back(std::move(note)); }

std::vector<std::string> TakeNotes() { return std::exchange(notes, {}); }

void AddDetail(std::string detail) { details.push_back(std::move(detail)); }

std::vector<std::string> TakeDetails() { return std::exchange(details, {}); }

void RecordShortRead(ShortRead read) {
  // Tests presence, not counts: a recorded 0 of 0 rows still blocks later records.
  if (!shortRead) shortRead = read;
}

std::optional<ShortRead> TakeShortRead() { return std::exchange(shortRead, std::nullopt); }
