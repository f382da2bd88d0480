#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchDirTest.h"
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/SaveWriter.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool WriteAndCommit(const std::string& path, const std::string& text) {
  AtomicFile file(path);
  if (!file.Open()) return false;
  std::fwrite(text.data(), 1, text.size(), file.stream());
  return file.Commit();
}

// Every case runs with the unnamed temporary and with the named one.
class AtomicFileTest : public ScratchDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    if (Named()) setenv("SPINDRA_NAMED_TEMPORARY", "1", 1);
    (void)TakeFailureReason();
  }
  void TearDown() override {
    unsetenv("SPINDRA_NAMED_TEMPORARY");
    ScratchDirTest::TearDown();
  }
  static bool Named() { return GetParam(); }
};

TEST_P(AtomicFileTest, ReplacesTargetOnlyOnCommit) {
  const std::string target = dir_ + "/photo.bmp";
  Write(target, "old");
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    std::fputs("new contents", file.stream());
    EXPECT_EQ(Read(target), "old");
    // The unnamed temporary is in the folder but has no name there.
    EXPECT_EQ(EntriesInDir(), Named() ? 2u : 1u);
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Read(target), "new contents");
  EXPECT_EQ(Entries(), std::vector<std::string>{"photo.bmp"});
}

TEST_P(AtomicFileTest, UncommittedWriteLeavesNothing) {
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

// A fault at each step of the commit, over an old file and where there was none.
TEST_P(AtomicFileTest, AFaultAtAnyStepFailsTheCommitAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    SaveFault fault;
  };
  const Case cases[] = {{"after 10 bytes", {10, false, false, false}},
                        {"at flush", {SIZE_MAX, true, false, false}},
                        {"at sync", {SIZE_MAX, false, true, false}},
                        {"at close", {SIZE_MAX, false, false, true}}};
  const std::string target = dir_ + "/photo.bmp";
  for (const Case& c : cases) {
    for (const bool old : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (old ? ", old file" : ", new file"));
      if (old) Write(target, "old");
      {
        ScopedSaveFault fault(c.fault);
        EXPECT_FALSE(WriteAndCommit(target, std::string(100000, 'x')));
      }
      EXPECT_FALSE(TakeFailureReason().empty());
      if (old) {
        EXPECT_EQ(Read(target), "old");
        EXPECT_EQ(EntriesInDir(), 1u);
        fs::remove(target);
      } else {
        EXPECT_EQ(EntriesInDir(), 0u);
      }
    }
  }
  // A file under the byte limit still goes through it.
  SetWriteLimitForTesting(10);
  EXPECT_TRUE(WriteAndCommit(target, "tiny"));
  EXPECT_EQ(Read(target), "tiny");
}

TEST_P(AtomicFileTest, KeepsPermissionBitsOfReplacedFile) {
  const std::string target = dir_ + "/private.png";
  Write(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(WriteAndCommit(target, "new"));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// While it is written, the named temporary can be opened by its owner alone, whatever mode the
// file it replaces has; that mode (or a new file's usual one) comes once the content is there.
// (The unnamed temporary has no name to open it by.)
class NamedTemporaryTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    setenv("SPINDRA_NAMED_TEMPORARY", "1", 1);
  }
  void TearDown() override {
    unsetenv("SPINDRA_NAMED_TEMPORARY");
    ScratchDirTest::TearDown();
  }
};

TEST_F(NamedTemporaryTest, IsPrivateUntilComplete) {
  const mode_t oldMask = umask(022);
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing a 0644 file" : "a new file");
    const std::string target = dir_ + "/photo.png";
    if (replacing) {
      Write(target, "old");
      ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    } else {
      unlink(target.c_str());
    }
    AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    std::fputs("new contents", file.stream());
    ASSERT_EQ(std::fflush(file.stream()), 0);
    std::string temporary;
    for (const std::string& name : Entries())
      if (name[0] == '.') temporary = dir_ + "/" + name;
    ASSERT_FALSE(temporary.empty());
    struct stat st {};
    ASSERT_EQ(stat(temporary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 12);
    ASSERT_TRUE(file.Commit());
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  umask(oldMask);
}

TEST_P(AtomicFileTest, NewFileGetsUsualPermissions) {
  const mode_t old = umask(022);
  const std::string target = dir_ + "/new.png";
  ASSERT_TRUE(WriteAndCommit(target, "new"));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Owner, group, user.* attributes and the access ACL go over to the new file; root may set
// them all. A non-root saver is covered by the spindra-cli tests.
TEST_P(AtomicFileTest, KeepsOwnerGroupAttributesAndAcl) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a file to another owner needs root";
  const std::string target = dir_ + "/shared.png";
  Write(target, "old");
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const std::string comment = "taken at dawn";
  if (setxattr(target.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0)
    GTEST_SKIP() << "this file system takes no user.* attributes";
  // user::rw- user:1234:r-- group::r-- mask::r-- other::---, in the kernel's raw form.
  const std::uint8_t acl[] = {2, 0, 0, 0,                                     // version
                              1, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,             // user::rw-
                              2, 0, 4, 0, 0xD2, 0x04, 0, 0,                   // user:1234:r--
                              4, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,             // group::r--
                              0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,          // mask::r--
                              0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};         // other::---
  const bool withAcl = setxattr(target.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;

  ASSERT_TRUE(WriteAndCommit(target, "new"));
  EXPECT_EQ(Read(target), "new");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  char value[64] = {};
  EXPECT_EQ(getxattr(target.c_str(), "user.comment", value, sizeof value), static_cast<ssize_t>(comment.size()));
  EXPECT_EQ(std::string(value), comment);
  if (withAcl) {
    std::uint8_t copied[64] = {};
    ASSERT_EQ(getxattr(target.c_str(), "system.posix_acl_access", copied, sizeof copied),
              static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(copied, acl, sizeof acl), 0);
  }
}

TEST_P(AtomicFileTest, SymbolicLinkKeepsPointingAtReplacedFile) {
  fs::create_directory(dir_ + "/real");
  const std::string real = dir_ + "/real/photo.jpg";
  Write(real, "old");
  const std::string link = dir_ + "/link.jpg";
  fs::create_symlink("real/photo.jpg", link);
  ASSERT_TRUE(WriteAndCommit(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
  // The temporary file lived beside the file replaced, and nothing is left of it anywhere.
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/real"), {}), 1);
}

// What may not be replaced is refused before a byte is written, with the reason.
TEST_P(AtomicFileTest, RefusesWhatItMayNotReplaceAndSaysWhy) {
  fs::create_directory(dir_ + "/folder.bmp");
  ASSERT_EQ(mkfifo((dir_ + "/pipe.bmp").c_str(), 0600), 0);
  fs::create_symlink("nowhere.bmp", dir_ + "/dangling.bmp");
  Write(dir_ + "/twice.bmp", "old");
  fs::create_hard_link(dir_ + "/twice.bmp", dir_ + "/again.bmp");
  const std::pair<std::string, std::string> cases[] = {
      {dir_ + "/missing/photo.bmp", "folder '" + dir_ + "/missing': no such file or directory"},
      {dir_ + "/folder.bmp", "not a regular file"},
      {dir_ + "/pipe.bmp", "not a regular file"},
      {dir_ + "/dangling.bmp", "dangling symbolic link"},
      {dir_ + "/twice.bmp", "'" + dir_ + "/twice.bmp' has 2 hard links; save under another name"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(AtomicFile(path).Open());
    EXPECT_EQ(TakeFailureReason(), reason);
  }
  EXPECT_EQ(Entries().size(), 5u);
  EXPECT_FALSE(fs::exists(dir_ + "/nowhere.bmp"));
  EXPECT_EQ(Read(dir_ + "/twice.bmp"), "old");
}

// The name must still lead to the file opened: one put in its place meanwhile is not replaced.
TEST_P(AtomicFileTest, ATargetReplacedDuringTheSaveIsNotOverwritten) {
  const std::string target = dir_ + "/photo.bmp";
  Write(target, "old");
  AtomicFile file(target);
  ASSERT_TRUE(file.Open());
  std::fputs("new", file.stream());
  Write(dir_ + "/other.bmp", "someone else's");
  fs::rename(dir_ + "/other.bmp", target);
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(Read(target), "someone else's");
  EXPECT_EQ(TakeFailureReason(), "'photo.bmp' was moved or replaced during the save");
  EXPECT_EQ(EntriesInDir(), 1u);
}

// The temporary name must fit the folder's limit even when the target's own name is as long
// as the file system allows.
TEST_P(AtomicFileTest, LongestFileNamesCanBeSaved) {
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

INSTANTIATE_TEST_SUITE_P(Temporary, AtomicFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Named" : "Unnamed"; });

}  // namespace

// The spans handed to the kernel to start writing cover every byte written, however the writes
// went (forwards, backwards as a bottom-up BMP goes, back to a header already written), and
// come only after enough bytes.
TEST(WriteBackSpanTest, EachSpanCoversTheWritesSinceTheLast) {
  constexpr std::uint64_t kStep = WriteBackSpan::kBytes;
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Write {
    std::uint64_t offset, size;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
    std::vector<WriteBackSpan::Span> due;  // in order, one for each write that made one due
  };
  std::vector<Write> forwards, backwards, headerAfter;
  for (std::uint64_t k = 0; k < 80; ++k) forwards.push_back({k * kMiB, kMiB});
  for (std::uint64_t k = 80; k-- > 0;) backwards.push_back({k * kMiB, kMiB});
  headerAfter = {{100, kStep - 200}, {0, 100}, {kStep - 100, 50}, {kStep - 50, 50}};
  const Case cases[] = {
      {"forwards", forwards, {{0, kStep}, {kStep, 2 * kStep}}},
      {"backwards", backwards, {{80 * kMiB - kStep, 80 * kMiB}, {80 * kMiB - 2 * kStep, 80 * kMiB - kStep}}},
      {"a header written after the rows", headerAfter, {{0, kStep}}},
      {"too little", {{0, kStep - 1}, {kStep - 1, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBackSpan span;
    std::vector<WriteBackSpan::Span> due;
    for (const Write& w : c.writes) {
      const WriteBackSpan::Span s = span.Wrote(w.offset, w.size);
      if (s.end > s.from) due.push_back(s);
    }
    ASSERT_EQ(due.size(), c.due.size());
    for (std::size_t k = 0; k < due.size(); ++k) {
      EXPECT_EQ(due[k].from, c.due[k].from) << k;
      EXPECT_EQ(due[k].end, c.due[k].end) << k;
    }
  }
}

// A save far larger than the step between write-backs, written backwards from its end and then
// its head, as the BMP writer does, has exactly its bytes.
TEST_P(AtomicFileTest, ALargeSaveWrittenOutOfOrderKeepsItsBytes) {
  const std::string target = dir_ + "/large.bmp";
  const std::size_t block = std::size_t{1} << 20;
  const std::size_t blocks = 2 * WriteBackSpan::kBytes / block + 3;
  std::string expected(blocks * block, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>((i * 2654435761u) >> 13);
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    for (std::size_t k = blocks; k-- > 1;) {
      ASSERT_EQ(fseeko(file.stream(), static_cast<off_t>(k * block), SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(expected.data() + k * block, 1, block, file.stream()), block);
    }
    ASSERT_EQ(fseeko(file.stream(), 0, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(expected.data(), 1, block, file.stream()), block);
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_TRUE(Read(target) == expected);
}
