#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/ComputeSlots.h"
#include "platform/Diagnostics.h"
#include "platform/ErrorText.h"
#include "platform/FileAttributes.h"
#include "platform/PathErrors.h"
#include "platform/PathParts.h"
#include "platform/SignalCleanup.h"

namespace {

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

void RecordError(int error) { SetFailureReason(ErrorText(error)); }

bool NamedTemporaryForced() {
  const char* value = std::getenv("SPINDRA_NAMED_TEMPORARY");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// "/proc/self/fd/N": the name by which the kernel reaches what `fd` has open.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The path of the file open as `fd`, as the kernel found it; empty where /proc cannot say.
std::string OpenedPath(int fd) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(ProcPath(fd).c_str(), buffer, sizeof buffer - 1);
  if (n <= 0 || buffer[0] != '/') return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

// "." + stem + "." + six random letters or digits, within the folder's name limit: a target
// whose name is already as long as the limit allows must still be saved.
std::string HiddenName(int folderFd, const std::string& name) {
  constexpr std::size_t kAdded = 8;  // the leading '.' and ".XXXXXX"
  long limit = fpathconf(folderFd, _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  std::string stem = name;
  const std::size_t room = static_cast<std::size_t>(limit) > kAdded ? static_cast<std::size_t>(limit) - kAdded : 1;
  if (stem.size() > room) stem.resize(room);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(std::rand());
  }
  std::string hidden = "." + stem + ".";
  for (const unsigned char byte : noise) hidden += kLetters[byte % (sizeof kLetters - 1)];
  return hidden;
}

// The process's file mode creation mask, read without changing it (umask() would, for a moment,
// for every thread); 022 where the kernel does not say.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  // After a commit there is nothing left to drop.
  Discard();
  CloseAll();
}

bool AtomicFile::Open() {
  if (target_.empty() || writer_ != nullptr || folderFd_ >= 0) return false;
  if (target_.back() == '/') {
    SetFailureReason("not a regular file");
    return false;
  }
  // No O_CREAT and no O_TRUNC: this open only asks the kernel whether the saver may write the
  // file the name leads to, and which file that is. O_NONBLOCK keeps a FIFO from blocking it.
  const int fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int error = errno;
  bool ok = false;
  if (fd >= 0) {
    ok = OpenExistingTarget(fd);
  } else if (error == ENOENT) {
    ok = OpenNewTarget();
  } else {
    // A FIFO without a reader, a socket or a device without its driver: nothing to replace.
    SetFailureReason(error == ENXIO || error == EISDIR || error == ENODEV ? "not a regular file"
                                                                          : PathErrorText(target_, error));
  }
  ok = ok && CreateTemporary();
  if (!ok) {
    Discard();
    CloseAll();
  }
  return ok;
}

bool AtomicFile::OpenExistingTarget(int fd) {
  targetFd_ = fd;
  if (fstat(fd, &targetStat_) != 0) {
    RecordError(errno);
    return false;
  }
  if (!S_ISREG(targetStat_.st_mode)) {
    SetFailureReason("not a regular file");
    return false;
  }
  std::string path = OpenedPath(fd);
  if (path.empty()) {
    // Without /proc the name is resolved once more; the check of device and inode below
    // catches a name that now leads elsewhere.
    char* resolved = realpath(target_.c_str(), nullptr);
    if (resolved != nullptr) path = resolved;
    std::free(resolved);
  }
  if (path.empty()) {
    RecordError(errno);
    return false;
  }
  if (targetStat_.st_nlink > 1) {
    SetFailureReason(Quoted(target_) + " has " + std::to_string(targetStat_.st_nlink) +
                     " hard links; save under another name");
    return false;
  }
  name_ = BaseNameOf(path);
  return OpenFolder(DirectoryOf(path)) && StillTheTarget();
}

bool AtomicFile::OpenNewTarget() {
  struct stat st {};
  if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    SetFailureReason("dangling symbolic link");
    return false;
  }
  name_ = BaseNameOf(target_);
  return OpenFolder(DirectoryOf(target_));
}

bool AtomicFile::OpenFolder(const std::string& folder) {
  folder_ = folder;
  folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    SetFailureReason("folder " + Quoted(folder) + ": " + ErrorText(errno));
    return false;
  }
  return true;
}

bool AtomicFile::StillTheTarget() {
  struct stat now {};
  if (fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, targetStat_)) return true;
  SetFailureReason(Quoted(name_) + " was moved or replaced during the save");
  return false;
}

bool AtomicFile::CreateTemporary() {
  if (!NamedTemporaryForced() && access("/proc/self/fd", X_OK) == 0) {
    tempFd_ = openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // A file system without unnamed files refuses with EOPNOTSUPP (older kernels: EISDIR).
    if (tempFd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      RecordError(errno);
      return false;
    }
  }
  if (tempFd_ < 0 && !CreateNamedTemporary()) return false;
  const int writerFd = ::dup(tempFd_);
  if (writerFd < 0) {
    RecordError(errno);
    return false;
  }
  writer_ = MakeSaveWriter(writerFd);
  return true;
}

bool AtomicFile::ClaimHiddenName(const std::function<bool(const std::string&)>& create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(folderFd_, name_);
    // The cleanup must know the name before the file exists: a signal may come in between.
    cleanupSlot_ = RegisterTemporary((folder_ + "/" + name).c_str());
    if (create(name)) {
      tempName_ = name;
      return true;
    }
    const int error = errno;
    UnregisterTemporary(cleanupSlot_);
    cleanupSlot_ = -1;
    if (error != EEXIST) {
      RecordError(error);
      return false;
    }
  }
  RecordError(EEXIST);
  return false;
}

bool AtomicFile::CreateNamedTemporary() {
  return ClaimHiddenName([this](const std::string& name) {
    // Private until complete: whoever could open it now would keep reading what comes.
    tempFd_ = openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return tempFd_ >= 0;
  });
}

std::FILE* AtomicFile::stream() { return writer_ ? writer_->Stream() : nullptr; }

bool AtomicFile::Commit() {
  // No writer: never opened, or committed or failed already.
  if (!writer_) return false;
  bool ok = writer_->Flush();
  // The content is all there: now the file may get the mode it will be seen with.
  if (ok) GiveFinalAttributes();
  ok = ok && writer_->Sync();
  ok = writer_->Close() && ok;
  if (!ok) TellWriteError();
  ok = ok && (targetFd_ < 0 || StillTheTarget());
  ok = ok && (tempName_.empty() ? LinkIntoPlace() : RenameIntoPlace());
  if (!ok) {
    Discard();
    CloseAll();
    return false;
  }
  UnregisterTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
  tempName_.clear();
  // Make the new name itself durable.
  {
    const BlockingIo io;
    fsync(folderFd_);
  }
  CloseAll();
  return true;
}

// The unnamed file gets a name: the target's own for a new file (refused if one appeared
// meanwhile), else a hidden one that is then renamed over the target.
bool AtomicFile::LinkIntoPlace() {
  const std::string source = ProcPath(tempFd_);
  if (targetFd_ < 0) {
    if (linkat(AT_FDCWD, source.c_str(), folderFd_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    RecordError(errno);
    return false;
  }
  // The hidden name exists only from the link to the rename; a SIGKILL in between (nothing
  // can catch it) leaves the complete new file under it, any other signal removes it. A failed
  // rename leaves it to Commit to remove.
  return ClaimHiddenName([&](const std::string& name) {
           return linkat(AT_FDCWD, source.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
         }) &&
         RenameIntoPlace();
}

bool AtomicFile::RenameIntoPlace() {
  // A new file must not replace one that appeared meanwhile.
  const unsigned flags = targetFd_ < 0 ? RENAME_NOREPLACE : 0;
  int result = renameat2(folderFd_, tempName_.c_str(), folderFd_, name_.c_str(), flags);
  if (result != 0 && flags != 0 && (errno == EINVAL || errno == ENOSYS))
    result = renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str());
  if (result == 0) return true;
  RecordError(errno);
  return false;
}

void AtomicFile::GiveFinalAttributes() {
  if (targetFd_ >= 0) {
    CopyFileAttributes(targetFd_, targetStat_, tempFd_);
  } else if (!tempName_.empty()) {
    // An unnamed file was made with the mode a new file gets; a named one privately.
    fchmod(tempFd_, 0666 & ~CurrentUmask());
  }
}

void AtomicFile::TellWriteError() {
  const int error = writer_ ? writer_->SystemError() : 0;
  SetFailureReason(error != 0 ? ErrorText(error) : "the file could not be written");
}

void AtomicFile::Discard() {
  // A codec that gave up on a failed write has left the why with the writer.
  if (writer_ && writer_->SystemError() != 0) TellWriteError();
  writer_.reset();
  CloseFd(tempFd_);
  if (!tempName_.empty() && folderFd_ >= 0) unlinkat(folderFd_, tempName_.c_str(), 0);
  tempName_.clear();
  UnregisterTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
}

void AtomicFile::CloseAll() {
  writer_.reset();
  CloseFd(tempFd_);
  CloseFd(targetFd_);
  CloseFd(folderFd_);
}
