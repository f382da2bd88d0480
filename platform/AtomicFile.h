#pragma once
// Saving without ever destroying what the user had.
//
// An AtomicFile writes into a temporary file in the target's folder and puts it in the
// target's place only in Commit(), after every byte was written, flushed and synced. On any
// failure, and when the object goes away uncommitted, the temporary file goes and the target
// is exactly as it was.
//
// Open() first opens an existing target for writing, so the kernel decides as for any other
// write: permissions, read-only file systems and its symbolic-link protections all hold. A
// link is followed by the kernel, and the file it names is the one replaced; a link to nothing
// is refused. Only a regular file with one name is replaced, and only if the name still
// refers to the file opened. The new file gets the old one's owner, group, mode, user.*
// extended attributes and ACL, as far as the saver may set them.
//
// The temporary file has no name (O_TMPFILE) until Commit() links it in, so even a killed
// process leaves nothing behind. Where the folder's file system or a missing /proc rules that
// out, it is a hidden ".name.XXXXXX" file, which the signal cleanup (SignalCleanup.h) removes
// on SIGINT, SIGTERM and SIGHUP. Setting the environment variable SPINDRA_NAMED_TEMPORARY to
// 1 makes every save take the named way; tests use it to cover that way on any machine.
//
// Every refusal and failure records its reason with SetFailureReason().

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/SaveWriter.h"

class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Checks the target and creates the temporary file. False when the target may not be
  // replaced or the temporary file cannot be made.
  [[nodiscard]] bool Open();

  // The stream to write into (null before Open()); every write error sticks to it and fails
  // Commit().
  std::FILE* stream();

  // Flushes, syncs and puts the file in place. False on any error; then nothing remains of
  // the temporary file and the target is untouched.
  [[nodiscard]] bool Commit();

 private:
  // Drops the temporary file, if one is left.
  void Discard();
  // The replaced file's owner, group, mode and attributes, or a new file's mode by the umask.
  void GiveFinalAttributes();
  // Records the system's reason for the write that failed.
  void TellWriteError();
  // Gives a new file a random hidden name in the folder (tempName_, known to the signal
  // cleanup): `create(name)` makes it, false with errno set when it cannot (EEXIST: try another).
  bool ClaimHiddenName(const std::function<bool(const std::string&)>& create);
  bool OpenExistingTarget(int fd);
  bool OpenNewTarget();
  bool OpenFolder(const std::string& folder);
  bool CreateTemporary();
  bool CreateNamedTemporary();
  bool StillTheTarget();
  bool LinkIntoPlace();
  bool RenameIntoPlace();
  void CloseAll();

  std::string target_;
  std::string folder_;  // the folder of the file replaced
  std::string name_;    // its name there
  int folderFd_ = -1;
  int targetFd_ = -1;   // the existing target, open for writing; -1 for a new file
  struct stat targetStat_ {};
  int tempFd_ = -1;
  std::string tempName_;  // the named temporary's name in the folder; empty when unnamed
  int cleanupSlot_ = -1;
  std::unique_ptr<SaveWriter> writer_;
};
