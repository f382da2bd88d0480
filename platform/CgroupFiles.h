#pragma once
// What the kernel says of this process's limits, read from /proc and the cgroup tree: the
// memory bound and the CPU budget both walk the same folders.

#include <optional>
#include <string>
#include <vector>

// A small file whole (the /proc and cgroup files are a few kB at most), or nothing.
std::optional<std::string> ReadSmallFile(const std::string& path);

// The folders of this process's cgroup v2 group and of each of its ancestors, the group first
// and the top last, as `proc`/self/cgroup names the group under the tree mounted at `cgroup`
// (or its unified/ folder on a hybrid system). A group path that is not in the tree (a cgroup
// namespace) means the top itself. Empty when the process is in no v2 group.
std::vector<std::string> CgroupV2Folders(const std::string& proc, const std::string& cgroup);

// The same for the cgroup v1 hierarchy that holds `controller` ("cpu"), mounted at `cgroup`
// under its controllers' names ("cpu,cpuacct") or the controller's own. Empty when no v1
// hierarchy holds it.
std::vector<std::string> CgroupV1Folders(const std::string& proc, const std::string& cgroup,
                                         const std::string& controller);
