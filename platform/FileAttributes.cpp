#include "platform/FileAttributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace {

// The names of the attributes on `fd`, NUL-separated as the kernel lists them.
std::vector<char> AttributeNames(int fd) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};  // ERANGE: the list grew meanwhile
  }
  return {};
}

void CopyAttribute(int from, int to, const char* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got >= 0) {
      fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
      return;
    }
    if (errno != ERANGE) return;
  }
}

// user.* and the access ACL, whose raw form the kernel takes back as it gave it. The ACL goes
// last: it must come after the mode, which would otherwise reset its mask.
void CopyAttributes(int from, int to) {
  const std::vector<char> names = AttributeNames(from);
  bool acl = false;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::string_view view(name);
    at += view.size() + 1;
    if (view.starts_with("user.")) CopyAttribute(from, to, name);
    if (view == "system.posix_acl_access") acl = true;
  }
  if (acl) CopyAttribute(from, to, "system.posix_acl_access");
}

}  // namespace

void CopyFileAttributes(int fromFd, const struct stat& from, int to) {
  // The owner only root may hand over; the group the owner may set to one of their groups.
  // A change of owner or group clears the set-id bits, so the mode comes after.
  if (fchown(to, from.st_uid, from.st_gid) != 0 && fchown(to, static_cast<uid_t>(-1), from.st_gid) != 0) {
    // Kept as the kernel made it: the saver's own group.
  }
  if (fchmod(to, from.st_mode & 07777) != 0) {
    // A mode the saver may not set (set-group-id outside their groups) falls back to the rest.
    fchmod(to, from.st_mode & 01777);
  }
  CopyAttributes(fromFd, to);
}
