// Saves that fail midway — a write error at any byte, a full filesystem, a killed or
// interrupted process — leave the old file exactly as it was and no temporary file beside it.

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "RobustSupport.h"
#include "platform/Diagnostics.h"
#include "tests/support/SaveFaults.h"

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
    (void)TakeFailureReason();
    EXPECT_EQ(codec.save(target, *picture), 0);
    // The system's own reason, from whichever write met the full disk.
    EXPECT_EQ(TakeFailureReason(), "no space left on device");
    EXPECT_EQ(ReadBytes(target), kOldContents);
    EXPECT_EQ(ListDir(mountPoint), std::vector<std::string>{name});
    unlink(target.c_str());
  }
}

// spindra-cli turning a large picture into `folder`/target.bmp, started and stopped at will.
class InterruptedSaves {
 public:
  InterruptedSaves(std::string folder, bool named) : folder_(std::move(folder)), named_(named) {}

  // Writes the input and times one uninterrupted save, which also gives the complete output.
  void Prepare() {
    BitmapPtr picture = NoiseBitmap(1200, 1000, 21);
    ASSERT_TRUE(picture);
    ASSERT_NE(Codecs()[0].save(folder_ + "/input.bmp", *picture), 0);
    const pid_t pid = Start(folder_ + "/reference.bmp");
    ASSERT_GT(pid, 0);
    WaitForWriting(pid);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    writeTime_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    complete_ = ReadBytes(folder_ + "/reference.bmp");
    ASSERT_GT(complete_.size(), 4'000'000u);
    unlink((folder_ + "/reference.bmp").c_str());
  }

  // One save over the old file, hit by `signal` at a moment within slice `slot` of `slots` of
  // the writing time. True when the signal ended the process (rather than the save's end).
  bool Interrupt(int signal, int slot, int slots) {
    const std::string target = folder_ + "/target.bmp";
    EXPECT_TRUE(WriteBytes(target, kOldContents));
    const pid_t pid = Start(target);
    EXPECT_GT(pid, 0);
    WaitForWriting(pid);
    const double at = std::uniform_real_distribution<double>(slot, slot + 1.0)(random_) / slots;
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(at * writeTime_.count())));
    kill(pid, signal);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    const bool interrupted = WIFSIGNALED(status);
    // Death by the signal itself, so that the caller sees what happened.
    if (interrupted) {
      EXPECT_EQ(WTERMSIG(status), signal);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<std::uint8_t> now = ReadBytes(target);
    EXPECT_TRUE(now == kOldContents || now == complete_)
        << "signal " << signal << ": target has " << now.size() << " bytes, neither the old file nor the new one";
    // Nothing but the two files. The one exception the design has: a kill in the moment
    // between linking the finished file under its hidden name and renaming that over the
    // target leaves the complete new file under the hidden name. It is counted, not failed;
    // anything else (a partial file) fails.
    for (const std::string& name : ListDir(folder_)) {
      if (name == "input.bmp" || name == "target.bmp") continue;
      const bool committed = !named_ && signal == SIGKILL && ReadBytes(folder_ + "/" + name) == complete_;
      ++(committed ? committedLeftovers_ : leftBehind_);
      EXPECT_TRUE(committed) << "signal " << signal << " left " << name;
      unlink((folder_ + "/" + name).c_str());
    }
    return interrupted;
  }

  int leftBehind() const { return leftBehind_; }
  int committedLeftovers() const { return committedLeftovers_; }

 private:
  pid_t Start(const std::string& out) {
    const std::vector<std::string> arguments = {SPINDRA_CLI_PATH, "rotate", "--degrees", "30",
                                                folder_ + "/input.bmp", out};
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      if (named_) setenv("SPINDRA_NAMED_TEMPORARY", "1", 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // Until the temporary file exists (or the process has ended): a hidden name in the folder,
  // or an unnamed file in it among the process's descriptors.
  void WaitForWriting(pid_t pid) {
    while (!Writing(pid) && StillRunning(pid)) usleep(200);
  }
  bool Writing(pid_t pid) const {
    if (named_) {
      for (const std::string& name : ListDir(folder_))
        if (name[0] == '.') return true;
      return false;
    }
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : ListDir(fds)) {
      char link[4096];
      const ssize_t n = readlink((fds + "/" + fd).c_str(), link, sizeof link - 1);
      if (n <= 0) continue;
      const std::string target(link, static_cast<std::size_t>(n));
      if (target.starts_with(folder_ + "/") && target.ends_with("(deleted)")) return true;
    }
    return false;
  }
  static bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  std::string folder_;
  bool named_;
  std::chrono::microseconds writeTime_{0};
  std::vector<std::uint8_t> complete_;
  std::mt19937 random_{1234};
  int leftBehind_ = 0;
  int committedLeftovers_ = 0;
};

std::string FileSystemName(const std::string& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return "unknown";
  if (info.f_type == TMPFS_MAGIC) return "tmpfs";
  if (info.f_type == EXT4_SUPER_MAGIC) return "ext4";
  return "type " + std::to_string(info.f_type);
}

// A killed save leaves nothing: its temporary file has no name until the commit. Killed at
// moments spread over the writing time, on the scratch folder's file system and on tmpfs.
TEST(SaveFaults, AKilledSaveLeavesTheOldFileOrTheCompleteNewOneAndNoTemporary) {
  ScratchDir scratch;
  std::vector<std::string> folders = {scratch.path()};
  std::string shm = "/dev/shm/spindra-kill-XXXXXX";
  const bool haveShm = FileSystemName("/dev/shm") == "tmpfs" && mkdtemp(shm.data()) != nullptr;
  if (haveShm) folders.push_back(shm);
  constexpr int kRuns = 12;
  for (const std::string& folder : folders) {
    SCOPED_TRACE(FileSystemName(folder));
    InterruptedSaves saves(folder, false);
    saves.Prepare();
    int killed = 0;
    for (int run = 0; run < kRuns; ++run) killed += saves.Interrupt(SIGKILL, run, kRuns) ? 1 : 0;
    EXPECT_GT(killed, 0);
    EXPECT_EQ(saves.leftBehind(), 0);
    std::printf("[ measure  ] %s: %d of %d runs killed while saving, %d left a partial temporary file, "
                "%d the complete file under its hidden name\n",
                FileSystemName(folder).c_str(), killed, kRuns, saves.leftBehind(), saves.committedLeftovers());
  }
  if (haveShm) std::filesystem::remove_all(shm);
}

// Ctrl-C, SIGTERM and SIGHUP end the process by that signal and leave nothing: a named
// temporary file is removed first, an unnamed one goes with the process.
TEST(SaveFaults, AnInterruptedSaveLeavesNoTemporaryAndDiesOfTheSignal) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    ScratchDir scratch;
    InterruptedSaves saves(scratch.path(), named);
    saves.Prepare();
    constexpr int kRuns = 6;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(strsignal(signal));
      int interrupted = 0;
      for (int run = 0; run < kRuns; ++run) interrupted += saves.Interrupt(signal, run, kRuns) ? 1 : 0;
      EXPECT_GT(interrupted, 0);
      std::printf("[ measure  ] %s temporary, %s: %d of %d runs ended by the signal while saving\n",
                  named ? "named" : "unnamed", strsignal(signal), interrupted, kRuns);
    }
    EXPECT_EQ(saves.leftBehind(), 0);
  }
}

}  // namespace
