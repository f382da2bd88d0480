#include "platform/CgroupFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `group` (as /proc/self/cgroup names it) and each of its ancestors under `mount`, the group
// first; a group that is not in the tree (a cgroup namespace) means the top itself.
std::vector<std::string> GroupAndAncestors(const std::string& mount, std::string group) {
  if (!IsDirectory(mount + "/")) return {};
  if (group.empty() || !IsDirectory(mount + group)) group = "/";
  // Every level up to the top: a parent's limit holds its children too.
  std::vector<std::string> folders;
  for (;;) {
    folders.push_back(mount + (group == "/" ? "" : group));
    if (group == "/") break;
    const std::size_t slash = group.find_last_of('/');
    group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
  }
  return folders;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  if (n < 0) return std::nullopt;
  return text;
}

std::vector<std::string> CgroupV2Folders(const std::string& proc, const std::string& cgroup) {
  const std::optional<std::string> text = ReadSmallFile(proc + "/self/cgroup");
  if (!text) return {};
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 3, "0::") != 0) continue;
    const std::string mount = IsDirectory(cgroup + "/unified") ? cgroup + "/unified" : cgroup;
    return GroupAndAncestors(mount, line.substr(3));
  }
  return {};
}

std::vector<std::string> CgroupV1Folders(const std::string& proc, const std::string& cgroup,
                                         const std::string& controller) {
  const std::optional<std::string> text = ReadSmallFile(proc + "/self/cgroup");
  if (!text) return {};
  std::istringstream lines(*text);
  std::string line;
  // "4:cpu,cpuacct:/user.slice": the hierarchy's id, its controllers, the group.
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::istringstream names(controllers);
    bool listed = false;
    for (std::string name; std::getline(names, name, ',');) listed = listed || name == controller;
    if (!listed) continue;
    // Mounted under its controllers' names, with a link by each name on most systems.
    const std::string mount = IsDirectory(cgroup + "/" + controllers) ? cgroup + "/" + controllers
                                                                      : cgroup + "/" + controller;
    return GroupAndAncestors(mount, line.substr(second + 1));
  }
  return {};
}
