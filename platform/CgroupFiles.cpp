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
    if (!IsDirectory(mount + "/")) return {};
    std::string group = line.substr(3);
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
  return {};
}
