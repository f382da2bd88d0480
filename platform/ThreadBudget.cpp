#include "platform/ThreadBudget.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/CgroupFiles.h"

namespace {

// A generous ceiling: more threads than this only add contention on the memory bus.
constexpr int kMaxThreads = 256;

thread_local int budgetSetting = 0;

int AffinityCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
}

// A cpu.max says "QUOTA PERIOD" (microseconds of CPU time each period) or "max PERIOD"; a
// quota of 1.5 periods is two cores' worth of threads, each kept busy part of the time.
int QuotaCores(const std::string& text) {
  std::istringstream fields(text);
  std::string quota;
  long long period = 0;
  if (!(fields >> quota >> period) || period <= 0 || quota.empty() || quota[0] < '0' || quota[0] > '9') return 0;
  const long long micros = std::strtoll(quota.c_str(), nullptr, 10);
  if (micros <= 0) return 0;
  return static_cast<int>(std::min<long long>((micros + period - 1) / period, kMaxThreads));
}

// A v1 group's quota: cpu.cfs_quota_us over cpu.cfs_period_us, -1 for none.
int QuotaCoresV1(const std::string& folder) {
  const std::string quota = ReadSmallFile(folder + "/cpu.cfs_quota_us").value_or("");
  const std::string period = ReadSmallFile(folder + "/cpu.cfs_period_us").value_or("");
  std::istringstream q(quota), p(period);
  long long micros = 0, length = 0;
  if (!(q >> micros) || !(p >> length)) return 0;
  return QuotaCores(std::to_string(micros) + " " + std::to_string(length));
}

int CoreCount() {
  // Asking the system reads files each time, which a small rendering would feel.
  static const int kCores = CpuBudget();
  return kCores;
}

}  // namespace

int CpuBudget(const CpuSources& sources) {
  int cores = sources.affinityCores > 0 ? sources.affinityCores : AffinityCores();
  for (const std::string& folder : CgroupV2Folders(sources.proc, sources.cgroup)) {
    const int quota = QuotaCores(ReadSmallFile(folder + "/cpu.max").value_or(""));
    if (quota > 0) cores = std::min(cores, quota);
  }
  for (const std::string& folder : CgroupV1Folders(sources.proc, sources.cgroup, "cpu")) {
    const int quota = QuotaCoresV1(folder);
    if (quota > 0) cores = std::min(cores, quota);
  }
  return std::clamp(cores, 1, kMaxThreads);
}

int MachineThreadBudget() { return CoreCount(); }

void SetThreadBudget(int count) { budgetSetting = std::clamp(count, 0, kMaxThreads); }

int ThreadBudget() { return budgetSetting > 0 ? budgetSetting : CoreCount(); }
