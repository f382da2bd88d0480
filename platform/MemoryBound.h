#pragma once
// How much memory this process may use: what the machine, its control group and its resource
// limits leave it. A picture that would need more is refused before anything is allocated for
// it, so that a file's declared size, not the kernel's OOM killer, decides what happens.

#include <cstdint>
#include <string>

// Where the figures come from. Tests point the folders at trees of their own.
struct MemorySources {
  std::string proc = "/proc";             // meminfo, self/status, self/cgroup
  std::string cgroup = "/sys/fs/cgroup";  // v2 at the top (or in unified/), v1 in memory/
  bool resourceLimits = true;             // this process's RLIMIT_AS and RLIMIT_DATA
};

// The lowest of
//  - MemAvailable plus what the process holds already (VmRSS): memory it could have if the
//    machine gave it all that is free;
//  - the smallest memory.max or memory.high of its cgroup and every ancestor (cgroup v2), or
//    the hierarchical_memory_limit of its memory.stat (cgroup v1);
//  - RLIMIT_AS minus the current VmSize, and RLIMIT_DATA minus the current VmData.
// Each figure that cannot be read or says "no limit" is left out; UINT64_MAX when none is left.
// No floor: a small machine gets a small bound. Read afresh on every call (a few small files).
std::uint64_t MemoryBound(const MemorySources& sources = {});

// "7.6 GiB": bytes in GiB with one decimal.
std::string FormatGiB(std::uint64_t bytes);
