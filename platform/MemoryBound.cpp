#include "platform/MemoryBound.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/CgroupFiles.h"

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
// cgroup v1 says "no limit" with LONG_MAX rounded down to a page; nothing real comes near 2^62.
constexpr std::uint64_t kUnlimitedFrom = std::uint64_t{1} << 62;

// The number after "key" at the start of a line ("MemAvailable:   1234 kB"), times `scale`.
std::optional<std::uint64_t> FieldOf(const std::string& text, std::string_view key, std::uint64_t scale) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream value(line.substr(key.size()));
    std::uint64_t number = 0;
    if (value >> number) return number * scale;
    return std::nullopt;
  }
  return std::nullopt;
}

// A memory.max or memory.high: a number of bytes, or "max".
std::optional<std::uint64_t> LimitFile(const std::string& path) {
  const std::optional<std::string> text = ReadSmallFile(path);
  if (!text || text->empty() || (*text)[0] < '0' || (*text)[0] > '9') return std::nullopt;
  const std::uint64_t value = std::strtoull(text->c_str(), nullptr, 10);
  if (value >= kUnlimitedFrom) return std::nullopt;
  return value;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of `group` under a hierarchy mounted at `mount`. Inside a cgroup namespace, or
// where the mount shows only the process's own part of the tree, the path is not there and
// the mount itself is the group.
std::string GroupFolder(const std::string& mount, const std::string& group) {
  const std::string folder = mount + (group == "/" ? "" : group);
  return IsDirectory(folder) ? folder : mount;
}

std::uint64_t CgroupV2Limit(const MemorySources& sources) {
  std::uint64_t lowest = kNone;
  for (const std::string& folder : CgroupV2Folders(sources.proc, sources.cgroup)) {
    for (const char* name : {"/memory.max", "/memory.high"}) {
      if (const auto limit = LimitFile(folder + name)) lowest = std::min(lowest, *limit);
    }
  }
  return lowest;
}

std::uint64_t CgroupV1Limit(const std::string& mount, const std::string& group) {
  const std::optional<std::string> stat = ReadSmallFile(GroupFolder(mount, group) + "/memory.stat");
  if (!stat) return kNone;
  const std::optional<std::uint64_t> limit = FieldOf(*stat, "hierarchical_memory_limit ", 1);
  return limit && *limit < kUnlimitedFrom ? *limit : kNone;
}

// /proc/self/cgroup names the process's groups: "0::/path" for v2, "N:memory:/path" (the
// controller among others, comma-separated) for v1.
std::uint64_t CgroupLimit(const MemorySources& sources) {
  const std::optional<std::string> text = ReadSmallFile(sources.proc + "/self/cgroup");
  if (!text) return kNone;
  std::uint64_t lowest = CgroupV2Limit(sources);
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string group = line.substr(second + 1);
    if (controllers.find(",memory,") != std::string::npos) {
      lowest = std::min(lowest, CgroupV1Limit(sources.cgroup + "/memory", group));
    }
  }
  return lowest;
}

// What a resource limit leaves beyond what the process has already taken of it.
std::uint64_t LimitLeft(int resource, std::optional<std::uint64_t> used) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNone;
  const std::uint64_t cap = limit.rlim_cur;
  const std::uint64_t taken = used.value_or(0);
  return cap > taken ? cap - taken : 0;
}

}  // namespace

std::uint64_t MemoryBound(const MemorySources& sources) {
  std::uint64_t bound = kNone;
  const std::string status = ReadSmallFile(sources.proc + "/self/status").value_or("");
  if (const std::optional<std::string> meminfo = ReadSmallFile(sources.proc + "/meminfo")) {
    if (const auto available = FieldOf(*meminfo, "MemAvailable:", 1024))
      bound = std::min(bound, *available + FieldOf(status, "VmRSS:", 1024).value_or(0));
  }
  bound = std::min(bound, CgroupLimit(sources));
  if (sources.resourceLimits) {
    bound = std::min(bound, LimitLeft(RLIMIT_AS, FieldOf(status, "VmSize:", 1024)));
    bound = std::min(bound, LimitLeft(RLIMIT_DATA, FieldOf(status, "VmData:", 1024)));
  }
  return bound;
}

std::string FormatGiB(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}
