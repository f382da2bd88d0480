/*
 * Turns a failed open or lookup into words, re-examining the path after an EACCES to tell a
 * refused symlink from plain missing permission. Only the last component is checked as a link.
 */
#include "platform/PathErrors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/ErrorText.h"
#include "platform/PathParts.h"

namespace {

// fs.protected_symlinks; on where it cannot be read, as every distribution sets it.
bool ProtectedSymlinks() {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  // Stays 1 when the file cannot be opened, because extraction from a failed stream leaves it
  // untouched.
  int value = 1;
  setting >> value;
  return value != 0;
}

bool IsProtectedLink(const std::string& path) {
  struct stat link {}, folder {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (stat(DirectoryOf(path).c_str(), &folder) != 0) return false;
  const bool sticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return sticky && link.st_uid != geteuid() && link.st_uid != folder.st_uid && ProtectedSymlinks();
}

}  // namespace

std::string PathErrorText(const std::string& path, int error) {
  if (error == EACCES && IsProtectedLink(path)) return "refused to follow a link in a world-writable sticky folder";
  return ErrorText(error);
}
