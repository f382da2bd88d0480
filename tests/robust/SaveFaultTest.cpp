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

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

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

// A save of a 3.6 MB BMP into `folder`/target.bmp by a child process that stops once a chosen
// number of bytes is in its temporary file, says so through a pipe and waits: the signal then
// always falls inside the save, however slow or loaded the machine.
class InterruptedSaves {
 public:
  InterruptedSaves(std::string folder, bool named) : folder_(std::move(folder)), named_(named) {}

  // One save left to finish, which gives the complete output.
  void Prepare() {
    const std::string reference = folder_ + "/reference.bmp";
    const pid_t pid = Start(reference, SIZE_MAX, -1);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    complete_ = ReadBytes(reference);
    ASSERT_GT(complete_.size(), 3'000'000u);
    unlink(reference.c_str());
  }

  std::size_t size() const { return complete_.size(); }

  // One save over the old file, hit by `signal` once `bytes` bytes are written: it must die of
  // the signal and leave the old file and nothing else.
  void Interrupt(int signal, std::size_t bytes) {
    SCOPED_TRACE(testing::Message() << "signal " << signal << " after " << bytes << " bytes");
    const std::string target = folder_ + "/target.bmp";
    ASSERT_TRUE(WriteBytes(target, kOldContents));
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = Start(target, bytes, report[1]);
    close(report[1]);
    ASSERT_GT(pid, 0);
    char written = 0;
    const bool reported = read(report[0], &written, 1) == 1;
    close(report[0]);
    EXPECT_TRUE(reported) << "the save ended before it had written its bytes";
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(ReadBytes(target), kOldContents);
    for (const std::string& name : ListDir(folder_)) {
      if (name == "target.bmp") continue;
      ADD_FAILURE() << "left " << name;
      unlink((folder_ + "/" + name).c_str());
    }
  }

 private:
  // The child, writing to `report` (unless -1) once `bytes` bytes are written.
  pid_t Start(const std::string& out, std::size_t bytes, int report) const {
    const std::vector<std::string> arguments = {SPINDRA_SAVE_CHILD_PATH, out, std::to_string(report),
                                                std::to_string(bytes)};
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (report >= 0) fcntl(report, F_SETFD, 0);  // the one descriptor the child keeps
      if (named_) setenv("SPINDRA_NAMED_TEMPORARY", "1", 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  std::string folder_;
  bool named_;
  std::vector<std::uint8_t> complete_;
};

// Where the saves are stopped: at the first byte, inside the header, at spread points of the
// pixels, and after the last byte (before the flush and the commit).
std::vector<std::size_t> StopPoints(std::size_t size, int spread) {
  std::vector<std::size_t> points = {0, 20};
  for (int k = 1; k < spread; ++k) points.push_back(size * static_cast<std::size_t>(k) / static_cast<std::size_t>(spread));
  points.push_back(size);
  return points;
}

std::string FileSystemName(const std::string& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return "unknown";
  if (info.f_type == TMPFS_MAGIC) return "tmpfs";
  if (info.f_type == EXT4_SUPER_MAGIC) return "ext4";
  return "type " + std::to_string(info.f_type);
}

// A killed save leaves the old file and nothing beside it: its temporary file has no name
// until the commit. On the scratch folder's file system and on tmpfs.
TEST(SaveFaults, AKilledSaveLeavesTheOldFileAndNoTemporary) {
  ScratchDir scratch;
  std::vector<std::string> folders = {scratch.path()};
  std::string shm = "/dev/shm/spindra-kill-XXXXXX";
  const bool haveShm = FileSystemName("/dev/shm") == "tmpfs" && mkdtemp(shm.data()) != nullptr;
  if (haveShm) folders.push_back(shm);
  for (const std::string& folder : folders) {
    SCOPED_TRACE(FileSystemName(folder));
    InterruptedSaves saves(folder, false);
    saves.Prepare();
    for (const std::size_t bytes : StopPoints(saves.size(), 6)) saves.Interrupt(SIGKILL, bytes);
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(strsignal(signal));
      for (const std::size_t bytes : StopPoints(saves.size(), 3)) saves.Interrupt(signal, bytes);
    }
  }
}

}  // namespace
