// The memory bound read from /proc and cgroup trees of our own, the process-wide budget that
// work side by side reserves from, and the buffer pool.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "tests/support/ScratchDirTest.h"
#include "platform/Bitmap.h"
#include "platform/BufferPool.h"
#include "platform/MemoryBound.h"
#include "platform/MemoryReservation.h"
#include "platform/PictureLimit.h"

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kKiB = 1024;

class MemoryBoundTest : public ScratchDirTest {
 protected:
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  MemorySources Sources() const { return {Path("proc"), Path("sys"), false}; }
};

TEST_F(MemoryBoundTest, FreeMemoryCountsWhatTheProcessHolds) {
  Write("proc/meminfo", "MemTotal:       8000 kB\nMemFree:         100 kB\nMemAvailable:   1000 kB\n");
  Write("proc/self/status", "Name:\tx\nVmSize:\t  900 kB\nVmRSS:\t  24 kB\nVmData:\t 50 kB\n");
  EXPECT_EQ(MemoryBound(Sources()), 1024 * kKiB);
}

TEST_F(MemoryBoundTest, NothingReadableMeansNoBound) { EXPECT_EQ(MemoryBound(Sources()), kNone); }

// The smallest limit on the way from the process's group to the top decides, "max" is none,
// and a group path that is not in the tree (a cgroup namespace) means the top itself.
TEST_F(MemoryBoundTest, CgroupV2TakesTheSmallestLimitOfTheGroupAndItsAncestors) {
  struct Case {
    const char* name;
    const char* procCgroup;
    std::vector<std::pair<const char*, const char*>> files;
    std::uint64_t bound;
  } cases[] = {
      {"ancestor max", "0::/a/b\n", {{"a/memory.max", "5000000\n"}, {"a/b/memory.max", "max\n"}, {"a/b/memory.high", "7000000\n"}}, 5000000},
      {"own high", "0::/a/b\n", {{"a/memory.max", "5000000\n"}, {"a/b/memory.high", "4000000\n"}}, 4000000},
      {"all max", "0::/a/b\n", {{"a/memory.max", "max\n"}, {"a/b/memory.max", "max\n"}}, kNone},
      {"namespace", "0::/not/here\n", {{"memory.max", "3000000\n"}}, 3000000},
      {"hybrid, v2 in unified/", "0::/a\n", {{"unified/a/memory.max", "2000000\n"}}, 2000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Path("sys"));
    std::filesystem::create_directories(Path("sys"));
    Write("proc/self/cgroup", c.procCgroup);
    for (const auto& [file, text] : c.files) Write(std::string("sys/") + file, text);
    EXPECT_EQ(MemoryBound(Sources()), c.bound);
  }
}

TEST_F(MemoryBoundTest, CgroupV1TakesTheHierarchicalLimit) {
  Write("proc/self/cgroup", "5:cpu,memory:/job\n1:name=systemd:/job\n0::/\n");
  Write("sys/memory/job/memory.stat", "cache 0\nhierarchical_memory_limit 3000000\nhierarchical_memsw_limit 9000000\n");
  EXPECT_EQ(MemoryBound(Sources()), 3000000u);
  Write("sys/memory/job/memory.stat", "hierarchical_memory_limit 9223372036854771712\n");  // no limit
  EXPECT_EQ(MemoryBound(Sources()), kNone);
}

TEST_F(MemoryBoundTest, TheLowestFigureWins) {
  Write("proc/meminfo", "MemAvailable:   1000 kB\n");
  Write("proc/self/status", "VmRSS:\t  24 kB\n");
  Write("proc/self/cgroup", "0::/a\n");
  Write("sys/a/memory.max", "500000\n");
  EXPECT_EQ(MemoryBound(Sources()), 500000u);
  Write("sys/a/memory.max", "5000000\n");
  EXPECT_EQ(MemoryBound(Sources()), 1024 * kKiB);
}

TEST(MemoryBound, ThisProcessHasOne) {
  const std::uint64_t bound = MemoryBound();
  EXPECT_GT(bound, 0u);
  EXPECT_NE(bound, kNone);  // every Linux has /proc/meminfo
}

TEST(FormatGiB, OneDecimal) {
  EXPECT_EQ(FormatGiB(0), "0.0 GiB");
  EXPECT_EQ(FormatGiB(std::uint64_t{23514945126}), "21.9 GiB");
  EXPECT_EQ(FormatGiB(std::uint64_t{8160437862}), "7.6 GiB");
}

// A thread that holds a reservation measures pictures against it; the others against what is
// left; nothing is taken beyond the budget.
TEST(MemoryReservation, SharesOneBudget) {
  const std::uint64_t share = MemoryShare(4);
  ASSERT_GT(share, 100 * kBytesPerPicturePixel);
  {
    MemoryReservation first(share);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(MemoryAllowance(), share);
    EXPECT_TRUE(PictureFits(static_cast<std::int64_t>(share / kBytesPerPicturePixel), 1));
    EXPECT_FALSE(PictureFits(static_cast<std::int64_t>(share / kBytesPerPicturePixel) + 1, 1));

    std::uint64_t otherThread = 0;
    std::thread([&] { otherThread = MemoryAllowance(); }).join();
    EXPECT_EQ(otherThread, MemoryShare(1) - share);  // the budget as it was when `first` was taken

    MemoryReservation tooMuch(MemoryShare(1) - share + 1);
    EXPECT_FALSE(tooMuch.held());
    EXPECT_EQ(tooMuch.bytes(), 0u);
    EXPECT_EQ(MemoryAllowance(), share);  // a refused reservation changes nothing
    {
      MemoryReservation inner(share / 2);
      ASSERT_TRUE(inner.held());
      EXPECT_EQ(MemoryAllowance(), share / 2);
    }
    EXPECT_EQ(MemoryAllowance(), share);
  }
  // All given back: the allowance is the bound again, read afresh.
  MemoryReservation whole(MemoryShare(1) / 2);
  EXPECT_TRUE(whole.held());
}

TEST(BufferPool, AGivenBackBlockIsReusedForTheSameSize) {
  ReleasePooledMemory();
  constexpr std::size_t kBytes = 8u << 20;
  PixelBuffer first;
  ASSERT_TRUE(first.AllocatePooled(kBytes));
  std::uint8_t* const block = first.data();
  first.data()[kBytes - 1] = 7;
  first.Release();
  EXPECT_GE(PooledBytes(), kBytes);

  PixelBuffer again;
  ASSERT_TRUE(again.AllocatePooled(kBytes - 4096));  // about the same size
  EXPECT_EQ(again.data(), block);
  EXPECT_EQ(again.size(), kBytes - 4096);
  EXPECT_EQ(PooledBytes(), 0u);

  PixelBuffer smaller;  // far smaller: a block of its own
  ASSERT_TRUE(smaller.AllocatePooled(kBytes / 2));
  again.Release();
  PixelBuffer other;
  ASSERT_TRUE(other.AllocatePooled(kBytes / 2));
  EXPECT_NE(other.data(), block);
  other.Release();
  smaller.Release();
  ReleasePooledMemory();
  EXPECT_EQ(PooledBytes(), 0u);
}

TEST(BufferPool, IdleMemoryGoesBackToTheKernel) {
  ReleasePooledMemory();
  BitmapPtr rendering = CreatePooledBitmap(1024, 1024, 32);
  ASSERT_TRUE(rendering);
  EXPECT_EQ(rendering->stride, 4096u);
  rendering.reset();
  // Kept for the usual idle time, so that no delay of this thread can let it go unseen;
  // then the short idle time of the test takes it away.
  EXPECT_GT(PooledBytes(), 0u);
  SetPoolIdleMillisecondsForTesting(20);
  // Waits for the pool's own thread, as long as a loaded machine may need.
  for (int i = 0; i < 1000 && PooledBytes() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(PooledBytes(), 0u);
  SetPoolIdleMillisecondsForTesting(0);
}

// The rows a reader never writes are never faulted in.
TEST(PixelBuffer, LargeBlocksAreNotFaultedInAhead) {
  constexpr std::size_t kBytes = 256u << 20;
  PixelBuffer buffer;
  ASSERT_TRUE(buffer.Allocate(kBytes, PixelBuffer::Init::Zeroed));
  unsigned char resident[4] = {};
  ASSERT_EQ(mincore(buffer.data() + kBytes / 2, 4 * 4096, resident), 0);
  for (unsigned char page : resident) EXPECT_EQ(page & 1, 0);
}

}  // namespace
