// The CPU budget read from the affinity and cgroup trees of our own, and each thread's budget.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/ScratchDirTest.h"
#include "platform/ThreadBudget.h"

namespace {

// Lays out small proc and cgroup trees in the scratch directory, so that the budget depends on the
// files of a case and not on the machine running the test.
class CpuBudgetTest : public ScratchDirTest {
 protected:
  // Creates the missing parent directories and replaces an existing file. The stream is a
  // temporary, closed at the end of its statement, so the text is on disk before the budget is
  // read.
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  CpuSources Sources(int affinity) const { return {Path("proc"), Path("sys"), affinity}; }
};

// The smallest quota on the way from the group to the top bounds the affinity's cores; a
// part of a core counts as a whole one, and "max", a missing file or nonsense bound nothing.
TEST_F(CpuBudgetTest, QuotaOfTheGroupAndItsAncestorsBoundsTheAffinity) {
  // A null `procCgroup` means that the file is not written at all. A `cpu.max` holds quota and
  // period, and each is divided by its own period: 50000 / 10000 is 5 cores, below the ancestor's
  // 800000 / 100000, which is 8.
  struct Case {
    const char* name;
    int affinity;
    const char* procCgroup;
    std::vector<std::pair<const char*, const char*>> files;
    int budget;
  } cases[] = {
      {"no cgroup file", 15, nullptr, {}, 15},
      {"affinity alone", 2, "0::/a\n", {}, 2},
      {"no quota", 15, "0::/a\n", {{"a/cpu.max", "max 100000\n"}}, 15},
      {"whole cores", 15, "0::/a\n", {{"a/cpu.max", "200000 100000\n"}}, 2},
      {"rounded up", 15, "0::/a\n", {{"a/cpu.max", "150000 100000\n"}}, 2},
      {"a sliver is one", 15, "0::/a\n", {{"a/cpu.max", "1000 100000\n"}}, 1},
      {"ancestor", 15, "0::/a/b\n", {{"a/cpu.max", "300000 100000\n"}, {"a/b/cpu.max", "max 100000\n"}}, 3},
      {"own below ancestor", 15, "0::/a/b\n", {{"a/cpu.max", "800000 100000\n"}, {"a/b/cpu.max", "50000 10000\n"}}, 5},
      {"affinity below quota", 3, "0::/a\n", {{"a/cpu.max", "800000 100000\n"}}, 3},
      {"namespace", 15, "0::/not/here\n", {{"cpu.max", "400000 100000\n"}}, 4},
      {"hybrid, v2 in unified/", 15, "0::/a\n", {{"unified/a/cpu.max", "600000 100000\n"}}, 6},
      {"v1 lines only", 15, "4:cpu,cpuacct:/a\n", {{"a/cpu.max", "100000 100000\n"}}, 15},
      {"v1 quota", 15, "4:cpu,cpuacct:/a\n",
       {{"cpu,cpuacct/a/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}}, 3},
      {"v1 none", 15, "4:cpu,cpuacct:/a\n",
       {{"cpu,cpuacct/a/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}}, 15},
      {"v1 ancestor, by the controller's own name", 15, "2:memory:/m\n3:cpu:/a/b\n",
       {{"cpu/a/cpu.cfs_quota_us", "400000\n"}, {"cpu/a/cpu.cfs_period_us", "100000\n"},
        {"cpu/a/b/cpu.cfs_quota_us", "-1\n"}, {"cpu/a/b/cpu.cfs_period_us", "100000\n"}}, 4},
      {"v1 and v2, the smaller", 15, "4:cpu,cpuacct:/a\n0::/a\n",
       {{"cpu,cpuacct/a/cpu.cfs_quota_us", "500000\n"}, {"cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"},
        {"unified/a/cpu.max", "700000 100000\n"}}, 5},
      {"nonsense", 15, "0::/a\n", {{"a/cpu.max", "-5 0\n"}}, 15},
      {"empty", 15, "0::/a\n", {{"a/cpu.max", ""}}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both trees start empty for every case; a quota left over from the case before could
    // otherwise decide this one.
    std::filesystem::remove_all(Path("proc"));
    std::filesystem::remove_all(Path("sys"));
    std::filesystem::create_directories(Path("sys"));
    if (c.procCgroup) Write("proc/self/cgroup", c.procCgroup);
    for (const auto& [file, text] : c.files) Write(std::string("sys/") + file, text);
    EXPECT_EQ(CpuBudget(Sources(c.affinity)), c.budget);
  }
}

TEST(CpuBudget, ThisProcessHasAtLeastOneCoreAndEveryThreadStartsWithIt) {
  EXPECT_GE(CpuBudget(), 1);
  // `hardware_concurrency` may return 0 when it cannot tell, hence the floor of one.
  EXPECT_LE(CpuBudget(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_EQ(ThreadBudget(), MachineThreadBudget());
  // The setting belongs to the calling thread alone: the new thread below still sees the machine's
  // budget.
  SetThreadBudget(2);
  int other = 0;
  std::thread([&] { other = ThreadBudget(); }).join();
  EXPECT_EQ(ThreadBudget(), 2);
  EXPECT_EQ(other, MachineThreadBudget());
  // Zero drops the thread's own setting. Without it, later tests on this thread would run with a
  // budget of 2.
  SetThreadBudget(0);
  EXPECT_EQ(ThreadBudget(), MachineThreadBudget());
}

}  // namespace
