#pragma once
// Saving without ever destroying what the user had.
//
// An AtomicFile writes into a temporary file beside the target and renames it over the
// target only in Commit(), after every byte was written, flushed and synced. On any failure,
// and when the object goes away uncommitted, the temporary file is removed and the target is
// exactly as it was. A target that is a symbolic link has the file it points to replaced; the
// replaced file keeps the old one's permission bits.

#include <cstddef>
#include <cstdio>
#include <string>

class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file and a buffered stream on it. False when it cannot be made
  // (missing or read-only folder, target is a folder).
  bool Open();

  // The stream to write into; every write error sticks to it and fails Commit().
  std::FILE* stream() { return stream_; }
  const std::string& tempPath() const { return tempPath_; }
  // The file that Commit() replaces (the target with its symbolic links followed).
  const std::string& finalPath() const { return finalPath_; }

  // For writers that open the temporary path themselves: closes our stream (false when
  // bytes already written through it could not be flushed). Commit() then syncs the file.
  bool ReleaseStream();

  // Flushes, syncs, closes and renames into place. False on any error; then nothing remains
  // of the temporary file and the target is untouched.
  bool Commit();
  // Drops the temporary file (also done by the destructor when not committed).
  void Discard();

  // Test hook: the streams of files opened from now on fail every write after `bytes` bytes
  // in total, as a full disk does. SIZE_MAX switches the fault off.
  static void SetWriteLimitForTesting(std::size_t bytes);

 private:
  std::string target_;
  std::string finalPath_;
  std::string tempPath_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
  bool failed_ = false;
};
