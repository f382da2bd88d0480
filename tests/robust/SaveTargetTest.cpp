// spindra-cli saving over targets it must not replace, or must replace with care: a file
// another user may not write, a link planted in a sticky folder, a folder on a read-only
// mount, a link to nothing, a file with two names, and a shared file whose owner, group and
// attributes must survive.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "RobustSupport.h"
#include "platform/Diagnostics.h"

namespace {

constexpr int kCannotSave = 2;
constexpr uid_t kNobody = 65534;
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

std::string SetprivPath() {
  for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SaveTarget : public testing::Test {
 protected:
  void SetUp() override {
    // Another user must reach the input and may write in the folder: only the target's own
    // permission can stop it.
    ASSERT_EQ(chmod(scratch_.path().c_str(), 0777), 0);
    BitmapPtr picture = NoiseBitmap(16, 12, 3);
    ASSERT_TRUE(picture);
    ASSERT_NE(Codecs()[0].save(input_, *picture), 0);
    ASSERT_EQ(chmod(input_.c_str(), 0644), 0);
  }

  // spindra-cli run as uid 65534 with no groups but `groups` (empty for none).
  ChildResult RunAsNobody(const std::string& target, const std::string& groups) {
    std::vector<std::string> command = {setpriv_, "--reuid=65534", "--regid=65534"};
    command.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
    for (const std::string& a : Rotate(target)) command.push_back(a);
    return RunProgram(command, 60);
  }
  std::vector<std::string> Rotate(const std::string& target) const {
    return {SPINDRA_CLI_PATH, "rotate", "--degrees", "30", input_, target};
  }
  static void ExpectRefusal(const ChildResult& result, const std::string& reason) {
    EXPECT_TRUE(result.exited && result.status == kCannotSave) << result.output;
    EXPECT_EQ(Lines(result.output), (std::vector<std::string>{"Cannot save file.", "spindra-cli: " + reason}));
  }

  ScratchDir scratch_;
  const std::string input_ = scratch_ / "in.bmp";
  const std::string setpriv_ = SetprivPath();
};

#define SKIP_UNLESS_NOBODY()                                                                    \
  do {                                                                                          \
    if (setpriv_.empty()) GTEST_SKIP() << "setpriv is missing";                                 \
    if (geteuid() != 0) GTEST_SKIP() << "playing uid 65534 needs root, to let setpriv switch"; \
  } while (false)

// The folder would let the rename through; the file's own mode must not.
TEST_F(SaveTarget, AReadOnlyFileIsNotReplacedByAnotherUser) {
  SKIP_UNLESS_NOBODY();
  const std::string target = scratch_ / "target.bmp";
  ASSERT_TRUE(WriteBytes(target, kOld));
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);  // the saver's own, and still read-only
  ExpectRefusal(RunAsNobody(target, ""), "'" + target + "': permission denied");
  EXPECT_EQ(ReadBytes(target), kOld);
  EXPECT_EQ(ListDir(scratch_.path()), (std::vector<std::string>{"in.bmp", "target.bmp"}));
}

// A user saving a file of theirs that is shared through a group they are in keeps the group,
// the mode and the attributes they may set.
TEST_F(SaveTarget, ANonRootSaverKeepsGroupModeAndAttributes) {
  SKIP_UNLESS_NOBODY();
  const std::string target = scratch_ / "shared.bmp";
  ASSERT_TRUE(WriteBytes(target, kOld));
  ASSERT_EQ(chown(target.c_str(), kNobody, 100), 0);
  ASSERT_EQ(chmod(target.c_str(), 0664), 0);
  const std::string comment = "holiday";
  const bool xattrs = setxattr(target.c_str(), "user.comment", comment.data(), comment.size(), 0) == 0;

  const ChildResult result = RunAsNobody(target, "100");
  ASSERT_TRUE(result.exited && result.status == 0) << result.output;
  EXPECT_NE(ReadBytes(target), kOld);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, 100u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  if (xattrs) {
    char value[32] = {};
    EXPECT_EQ(getxattr(target.c_str(), "user.comment", value, sizeof value), static_cast<ssize_t>(comment.size()));
    EXPECT_EQ(std::string(value), comment);
  }
}

// Turns on the kernel's protected-symlinks rule where it is off and root may turn it on: it is
// what every distribution ships, and it is left on (several runs of this test may overlap on
// one machine, and one run setting it back would pull it from under another).
bool ProtectSymlinks() {
  const char* setting = "/proc/sys/fs/protected_symlinks";
  const auto on = [setting] {
    int value = 0;
    std::ifstream in(setting);
    return in >> value && value != 0;
  };
  if (on()) return true;
  std::ofstream(setting) << "1\n";
  return on();
}

// A link another user put in a sticky, world-writable folder, pointing at a root-only file:
// root's save does exactly what the kernel lets an open of that link do. Under
// fs.protected_symlinks=1 the kernel refuses to follow it, and so does the save, saying so.
TEST_F(SaveTarget, ALinkPlantedInAStickyFolderIsFollowedOnlyAsTheKernelAllows) {
  SKIP_UNLESS_NOBODY();
  const bool protectedLinks = ProtectSymlinks();
  const std::string sticky = scratch_ / "shared";
  ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string secret = scratch_ / "secret.bmp";
  ASSERT_TRUE(WriteBytes(secret, kOld));
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string link = sticky + "/photo.bmp";
  const ChildResult planted = RunInChild([&] {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 1;
    return symlink(secret.c_str(), link.c_str()) == 0 ? 0 : 2;
  });
  ASSERT_TRUE(planted.exited && planted.status == 0);

  const int probe = open(link.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const bool kernelFollows = probe >= 0;
  if (probe >= 0) close(probe);
  EXPECT_EQ(kernelFollows, !protectedLinks);

  const ChildResult result = RunProgram(Rotate(link), 60);
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  if (kernelFollows) {
    EXPECT_TRUE(result.exited && result.status == 0) << result.output;
    EXPECT_NE(ReadBytes(secret), kOld);
  } else {
    // spindra-cli's own look at the output may meet the refusal first and word it its way.
    EXPECT_TRUE(result.exited && result.status == kCannotSave) << result.output;
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_EQ(lines.size(), 2u) << result.output;
    EXPECT_EQ(lines[0], "Cannot save file.");
    EXPECT_NE(lines[1].find("refused to follow a link in a world-writable sticky folder"), std::string::npos) << lines[1];
    EXPECT_EQ(ReadBytes(secret), kOld);
  }
  EXPECT_EQ(ListDir(sticky), std::vector<std::string>{"photo.bmp"});
  if (!protectedLinks) GTEST_SKIP() << "fs.protected_symlinks is off and cannot be turned on here: the refusal went untested";
}

// A folder on a mount made read-only says so, for a new file and over an old one, from
// spindra-cli's own look at the output, from a batch and from the save itself (the window's).
TEST_F(SaveTarget, AReadOnlyMountIsNamedSo) {
  const std::string mountPoint = scratch_ / "ro";
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0777), 0);
  if (mount("spindra-test", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
    GTEST_SKIP() << "mounting a tmpfs needs root and mount permission: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const std::string old = mountPoint + "/old.bmp";
  ASSERT_TRUE(WriteBytes(old, kOld));
  ASSERT_EQ(mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);

  const std::string folderReason = "folder '" + mountPoint + "': read-only file system";
  for (const std::string& target : {mountPoint + "/new.bmp", old}) {
    SCOPED_TRACE(target);
    ExpectRefusal(RunProgram(Rotate(target), 60), folderReason);
  }
  const ChildResult batch =
      RunProgram({SPINDRA_CLI_PATH, "rotate", "--degrees", "30", "--output-dir", mountPoint, input_}, 60);
  ExpectRefusal(batch, folderReason);

  BitmapPtr picture = NoiseBitmap(8, 8, 1);
  ASSERT_TRUE(picture);
  for (const std::string& target : {mountPoint + "/new.bmp", old}) {
    SCOPED_TRACE(target);
    (void)TakeFailureReason();
    EXPECT_EQ(Codecs()[0].save(target, *picture), 0);
    EXPECT_EQ(TakeFailureReason(), "read-only file system");
  }
  EXPECT_EQ(ReadBytes(old), kOld);
  EXPECT_EQ(ListDir(mountPoint), std::vector<std::string>{"old.bmp"});
}

TEST_F(SaveTarget, ALinkToNothingIsRefused) {
  const std::string link = scratch_ / "out.bmp";
  ASSERT_EQ(symlink("missing.bmp", link.c_str()), 0);
  ExpectRefusal(RunProgram(Rotate(link), 60), "'" + link + "': dangling symbolic link");
  EXPECT_EQ(ListDir(scratch_.path()), (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

// Replacing one name would split the two; writing into the file would not be atomic.
TEST_F(SaveTarget, AFileWithTwoNamesIsRefused) {
  const std::string target = scratch_ / "target.bmp";
  ASSERT_TRUE(WriteBytes(target, kOld));
  ASSERT_EQ(link(target.c_str(), (scratch_ / "other.bmp").c_str()), 0);
  ExpectRefusal(RunProgram(Rotate(target), 60), "'" + target + "' has 2 hard links; save under another name");
  EXPECT_EQ(ReadBytes(target), kOld);
  EXPECT_EQ(ReadBytes(scratch_ / "other.bmp"), kOld);
}

}  // namespace
