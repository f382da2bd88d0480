#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchDirTest.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ScratchDirTest {
 protected:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static bool WriteAndCommit(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    if (!file.Open()) return false;
    std::fwrite(text.data(), 1, text.size(), file.stream());
    return file.Commit();
  }
};

TEST_F(AtomicFileTest, ReplacesTargetOnlyOnCommit) {
  const std::string target = dir_ + "/photo.bmp";
  Write(target, "old");
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    std::fputs("new contents", file.stream());
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(EntriesInDir(), 2u);
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Read(target), "new contents");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(AtomicFileTest, UncommittedWriteLeavesNothing) {
  const std::string target = dir_ + "/photo.bmp";
  Write(target, "old");
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    std::fputs("half", file.stream());
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(AtomicFileTest, WriteFaultFailsCommitAndKeepsOldFile) {
  const std::string target = dir_ + "/photo.bmp";
  Write(target, "old");
  AtomicFile::SetWriteLimitForTesting(10);
  EXPECT_FALSE(WriteAndCommit(target, std::string(100000, 'x')));
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(EntriesInDir(), 1u);
  // A small file under the limit still goes through.
  EXPECT_TRUE(WriteAndCommit(target, "tiny"));
  EXPECT_EQ(Read(target), "tiny");
}

TEST_F(AtomicFileTest, KeepsPermissionBitsOfReplacedFile) {
  const std::string target = dir_ + "/private.png";
  Write(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(WriteAndCommit(target, "new"));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(AtomicFileTest, NewFileGetsUsualPermissions) {
  const mode_t old = umask(022);
  const std::string target = dir_ + "/new.png";
  ASSERT_TRUE(WriteAndCommit(target, "new"));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(AtomicFileTest, SymbolicLinkKeepsPointingAtReplacedFile) {
  fs::create_directory(dir_ + "/real");
  const std::string real = dir_ + "/real/photo.jpg";
  Write(real, "old");
  const std::string link = dir_ + "/link.jpg";
  fs::create_symlink("real/photo.jpg", link);
  ASSERT_TRUE(WriteAndCommit(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
}

TEST_F(AtomicFileTest, RefusesMissingFolderAndFolderTarget) {
  EXPECT_FALSE(AtomicFile(dir_ + "/missing/photo.bmp").Open());
  fs::create_directory(dir_ + "/folder.bmp");
  EXPECT_FALSE(AtomicFile(dir_ + "/folder.bmp").Open());
  EXPECT_EQ(EntriesInDir(), 1u);
}

// The temporary name must fit the folder's limit even when the target's own name is as long
// as the file system allows.
TEST_F(AtomicFileTest, LongestFileNamesCanBeSaved) {
  const long nameMax = pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 20);
  for (std::size_t length : {static_cast<std::size_t>(nameMax) - 8, static_cast<std::size_t>(nameMax)}) {
    const std::string target = dir_ + "/" + std::string(length - 4, 'p') + ".bmp";
    Write(target, "old");
    ASSERT_TRUE(WriteAndCommit(target, "new")) << length;
    EXPECT_EQ(Read(target), "new") << length;
    EXPECT_EQ(EntriesInDir(), 1u) << length;
    fs::remove(target);
  }
}

}  // namespace
