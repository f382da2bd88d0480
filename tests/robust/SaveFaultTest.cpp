// Saves that fail midway — a write error at any byte, a full filesystem, a killed process —
// leave the old file exactly as it was and no temporary file beside it.

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>

#include "RobustSupport.h"
#include "support/SaveFaults.h"

namespace {

const std::vector<std::uint8_t> kOldContents = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};

class WriteLimit {
 public:
  explicit WriteLimit(std::size_t bytes) { SetWriteLimitForTesting(bytes); }
  ~WriteLimit() { SetWriteLimitForTesting(SIZE_MAX); }
};

// Each writer is cut off after no byte, one byte, a few, half its output and all but its last
// byte, over an existing target and where there was none.
TEST(SaveFaults, AWriteErrorAnywhereKeepsTheOldFileAndLeavesNoTemporary) {
  BitmapPtr picture = NoiseBitmap(96, 64, 5);
  ASSERT_TRUE(picture);
  for (const Codec& codec : Codecs()) {
    SCOPED_TRACE(codec.name);
    ScratchDir scratch;
    const std::string name = std::string("target") + codec.extension;
    const std::string target = scratch / name;
    ASSERT_NE(codec.save(target, *picture), 0);
    const std::size_t full = ReadBytes(target).size();
    ASSERT_GT(full, 100u);

    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{13}, full / 2, full - 1}) {
      for (const bool oldFile : {true, false}) {
        SCOPED_TRACE(testing::Message() << "write limit " << limit << (oldFile ? ", old file" : ", no file"));
        if (oldFile) {
          ASSERT_TRUE(WriteBytes(target, kOldContents));
        } else {
          unlink(target.c_str());
        }
        {
          WriteLimit fault(limit);
          EXPECT_EQ(codec.save(target, *picture), 0);
        }
        if (oldFile) {
          EXPECT_EQ(ReadBytes(target), kOldContents);
          EXPECT_EQ(ListDir(scratch.path()), std::vector<std::string>{name});
        } else {
          EXPECT_TRUE(ListDir(scratch.path()).empty());
        }
      }
    }
    // And with the fault gone the same save goes through.
    EXPECT_NE(codec.save(target, *picture), 0);
    EXPECT_EQ(ReadBytes(target).size(), full);
  }
}

// A real full disk: a tmpfs far smaller than any of the outputs.
TEST(SaveFaults, AFullFilesystemKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchDir scratch;
  const std::string mountPoint = scratch / "small";
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
  if (mount("spindra-test", mountPoint.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root and mount permission: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  BitmapPtr picture = NoiseBitmap(384, 384, 9);  // at least 160 kB in every format
  ASSERT_TRUE(picture);
  for (const Codec& codec : Codecs()) {
    SCOPED_TRACE(codec.name);
    const std::string name = std::string("target") + codec.extension;
    const std::string target = mountPoint + "/" + name;
    ASSERT_TRUE(WriteBytes(target, kOldContents));
    EXPECT_EQ(codec.save(target, *picture), 0);
    EXPECT_EQ(ReadBytes(target), kOldContents);
    EXPECT_EQ(ListDir(mountPoint), std::vector<std::string>{name});
    unlink(target.c_str());
  }
}

pid_t StartCli(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool StillRunning(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// True once anything but the input and the target is in `folder`: the writer's temporary file.
bool TemporaryPresent(const std::string& folder) {
  for (const std::string& name : ListDir(folder)) {
    if (name != "input.bmp" && name != "target.bmp" && name != "reference.bmp") return true;
  }
  return false;
}

void RemoveTemporaries(const std::string& folder) {
  for (const std::string& name : ListDir(folder)) {
    if (name[0] == '.') unlink((folder + "/" + name).c_str());
  }
}

// spindra-cli killed at moments spread over the time it writes a large output: the target is
// always either the old file or the whole new one, never a part.
TEST(SaveFaults, AKilledSaveLeavesTheOldFileOrTheCompleteNewOne) {
  using Clock = std::chrono::steady_clock;
  ScratchDir scratch;
  const std::string input = scratch / "input.bmp";
  const std::string target = scratch / "target.bmp";
  BitmapPtr picture = NoiseBitmap(1200, 1000, 21);
  ASSERT_TRUE(picture);
  ASSERT_NE(Codecs()[0].save(input, *picture), 0);
  auto command = [&](const std::string& out) {
    return std::vector<std::string>{SPINDRA_CLI_PATH, "rotate", "--degrees", "30", input, out};
  };

  // An uninterrupted run gives the complete output and how long the writing takes.
  const pid_t reference = StartCli(command(scratch / "reference.bmp"));
  ASSERT_GT(reference, 0);
  while (!TemporaryPresent(scratch.path()) && StillRunning(reference)) usleep(500);
  const auto writeStart = Clock::now();
  int status = 0;
  ASSERT_EQ(waitpid(reference, &status, 0), reference);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto writeTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - writeStart);
  const std::vector<std::uint8_t> complete = ReadBytes(scratch / "reference.bmp");
  ASSERT_GT(complete.size(), 4'000'000u);
  unlink((scratch / "reference.bmp").c_str());

  std::mt19937 random(1234);
  constexpr int kRuns = 8;
  int killedWhileRunning = 0;
  for (int run = 0; run < kRuns; ++run) {
    ASSERT_TRUE(WriteBytes(target, kOldContents));
    const pid_t pid = StartCli(command(target));
    ASSERT_GT(pid, 0);
    while (!TemporaryPresent(scratch.path()) && StillRunning(pid)) usleep(200);
    // One moment in each eighth of the writing time.
    const double slot = std::uniform_real_distribution<double>(run, run + 1.0)(random) / kRuns;
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(slot * writeTime.count())));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killedWhileRunning;

    const std::vector<std::uint8_t> now = ReadBytes(target);
    EXPECT_TRUE(now == kOldContents || now == complete)
        << "run " << run << ": target has " << now.size() << " bytes, neither the old file nor the new one";
    RemoveTemporaries(scratch.path());
  }
  EXPECT_GT(killedWhileRunning, 0);
}

}  // namespace
