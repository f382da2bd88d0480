// Memory bounded by what the machine has: tiny files that declare a huge picture end in a clean
// refusal under an address-space limit, in a small memory cgroup and without either; a reader
// that fails early costs the rows it wrote; and the road from open to save stays within the
// bytes a pixel is said to cost.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostileFiles.h"
#include "RobustSupport.h"
#include "platform/Diagnostics.h"
#include "platform/MemoryBound.h"
#include "platform/PictureLimit.h"

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr long kEarlyFailureKb = 64 * 1024;
constexpr int kTimeoutSeconds = 120;

// Files of 34 to 639 bytes, each declaring 39700 x 39700 pixels (6.3 GB as 32-bit pixels).
const std::vector<std::string>& HugeDeclarations() {
  static const std::vector<std::string> files = {
      SPINDRA_TEST_DATA "/robust/gif/declares-39700x39700.gif",
      SPINDRA_TEST_DATA "/robust/png/declares-39700x39700.png",
      SPINDRA_TEST_DATA "/robust/jpeg/declares-39700x39700.jpg",
      SPINDRA_TEST_DATA "/robust/tiff/declares-39700x39700.tif",
  };
  return files;
}

// Exit statuses of the child that loads a file.
enum LoadOutcome : int { kRefusedWithReason = 0, kOpened = 1, kRefusedSilently = 2, kNoLimit = 3 };

int LoadAndTell(const std::string& file) {
  (void)TakeFailureReason();
  if (CodecForPath(file).load(file)) return kOpened;
  const std::string reason = TakeFailureReason();
  return reason.find(" needs ") != std::string::npos && reason.find("this process may use") != std::string::npos
             ? kRefusedWithReason
             : kRefusedSilently;
}

void ExpectCleanRefusal(const ChildResult& child, const std::string& file) {
  ASSERT_TRUE(child.exited) << file << ": killed by signal " << child.signal;
  EXPECT_EQ(child.status, kRefusedWithReason) << file << " (1: opened, 2: refused without the memory reason)";
}

// Without a cap they are refused as this machine's memory is too small for such a picture.
// Where it is large enough the readers may try: the PNG's data ends in the first row, so it
// fails at the cost of that row; the GIF, JPEG and TIFF readers fill every row they were not
// given (background, grey, blank strips), so they would cost the whole picture and are left
// to the capped tests there.
TEST(MemoryBound, HugeDeclarationsAreRefusedWithoutACap) {
  const bool machineHoldsThem = PictureFits(39700, 39700);
  for (const std::string& file : HugeDeclarations()) {
    SCOPED_TRACE(file);
    const bool png = file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0;
    if (machineHoldsThem && !png) continue;
    const long before = CurrentRssKb();
    const ChildResult child = RunInChild([&] { return LoadAndTell(file); });
    ASSERT_TRUE(child.exited) << "signal " << child.signal;
    if (machineHoldsThem) {
      EXPECT_NE(child.status, kOpened);
    } else {
      EXPECT_EQ(child.status, kRefusedWithReason);
    }
    EXPECT_LT(child.maxRssKb - before, kEarlyFailureKb) << "peak memory grew by " << (child.maxRssKb - before) << " kB";
  }
}

#ifndef SPINDRA_ASAN  // the sanitizer's shadow memory needs far more address space than 4 GiB
TEST(MemoryBound, HugeDeclarationsAreRefusedUnderAnAddressSpaceLimit) {
  for (const std::string& file : HugeDeclarations()) {
    const ChildResult child = RunInChild([&]() -> int {
      const rlimit cap{4 * kGiB, 4 * kGiB};
      if (setrlimit(RLIMIT_AS, &cap) != 0) return 10;
      if (MemoryBound() > 4 * kGiB) return kNoLimit;
      return LoadAndTell(file);
    });
    ExpectCleanRefusal(child, file);
  }
}

TEST(MemoryBound, SpindraCliRefusesThemUnderPrlimit) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is missing (util-linux)";
  ScratchDir scratch;
  for (const std::string& file : HugeDeclarations()) {
    const ChildResult r = RunProgram(
        {"/usr/bin/prlimit", "--as=4294967296", SPINDRA_CLI_PATH, "rotate", file, scratch / "out.bmp"}, kTimeoutSeconds);
    ASSERT_TRUE(r.exited) << file << ": signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.status, 1) << file << "\n" << r.output;  // cannot be opened
  }
}

// Under a 4 GiB address space, a picture declared at 11000 x 11000 (2.3 GiB along the road) is
// within what one spindra-cli may use, so it is refused only for its missing data; two of them
// side by side in a batch have half the budget each and are refused for their size, before
// either is opened.
TEST(MemoryBound, BatchJobsShareTheProcessBudget) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is missing (util-linux)";
  ScratchDir scratch;
  BitmapPtr small = NoiseBitmap(8, 8, 5);
  ASSERT_TRUE(small);
  const Codec& png = CodecForPath("x.png");
  for (const char* name : {"a.png", "b.png"}) {
    ASSERT_NE(png.save(scratch / name, *small), 0);
    std::vector<std::uint8_t> file = ReadBytes(scratch / name);
    ASSERT_TRUE(DeclareSize(png.name, file, 11000, 11000));
    ASSERT_TRUE(WriteBytes(scratch / name, file));
  }
  const std::string cap = "--as=" + std::to_string(4 * kGiB);
  const ChildResult single =
      RunProgram({"/usr/bin/prlimit", cap, SPINDRA_CLI_PATH, "rotate", scratch / "a.png", scratch / "out.bmp"},
                 kTimeoutSeconds);
  ASSERT_TRUE(single.exited) << single.output;
  EXPECT_EQ(single.status, 1) << single.output;
  EXPECT_EQ(single.output.find(" needs "), std::string::npos) << single.output;

  ASSERT_EQ(mkdir((scratch / "out").c_str(), 0755), 0);
  const ChildResult batch = RunProgram({"/usr/bin/prlimit", cap, SPINDRA_CLI_PATH, "rotate", "--threads", "2",
                                        scratch / "a.png", scratch / "b.png", "--output-dir", scratch / "out"},
                                       kTimeoutSeconds);
  ASSERT_TRUE(batch.exited) << batch.output;
  EXPECT_EQ(batch.status, 1) << batch.output;
  for (const char* reason : {"a.png' needs 2.3 GiB, this process may use ", "b.png' needs 2.3 GiB, this process may use "}) {
    EXPECT_NE(batch.output.find(reason), std::string::npos) << batch.output;
  }
}

// A picture of 1 x 39000 pixels opens anywhere, but turned by 45 degrees it grows to 27577 x
// 27577 (760 megapixels): for a writer that needs the whole turned picture (GIF) it is refused
// before it is rendered, and spindra-cli says it cannot save. (A streamed save holds only a few
// rounds of its rows; that count is tested with the rendering.)
TEST(MemoryBound, ATurnTooLargeForTheMachineIsRefusedBeforeRendering) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is missing (util-linux)";
  ScratchDir scratch;
  BitmapPtr tall = NoiseBitmap(1, 39000, 9);
  ASSERT_TRUE(tall);
  const std::string input = scratch / "tall.bmp";
  ASSERT_NE(CodecForPath(input).save(input, *tall), 0);
  for (const char* degrees : {"0", "45"}) {
    const ChildResult r = RunProgram({"/usr/bin/prlimit", "--as=4294967296", SPINDRA_CLI_PATH, "rotate", "--degrees",
                                      degrees, input, scratch / "out.gif"},
                                     kTimeoutSeconds);
    ASSERT_TRUE(r.exited) << degrees << " degrees: signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.status, std::string(degrees) == "0" ? 0 : 2) << degrees << " degrees\n" << r.output;
    EXPECT_LT(r.maxRssKb, 512 * 1024) << degrees << " degrees";
  }
}
#endif

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A memory cgroup of `bytes` of our own: v2 at the top of the tree, or v1 beside the process's
// own memory group. Empty, with `why` set, where neither can be made.
class MemoryCgroup {
 public:
  MemoryCgroup(std::uint64_t bytes, std::string* why) {
    const std::string name = "/spindra-memory-test-" + std::to_string(getpid());
    if (ReadLine("/sys/fs/cgroup/cgroup.controllers").find("memory") != std::string::npos &&
        Make("/sys/fs/cgroup" + name, "memory.max", bytes))
      return;
    const std::string v1 = "/sys/fs/cgroup/memory" + OwnV1Group();
    if (Make(v1 + name, "memory.limit_in_bytes", bytes)) return;
    *why = "no memory cgroup can be made here (cgroup v2 without the memory controller, no writable v1 memory tree, "
           "or not root)";
  }
  ~MemoryCgroup() {
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  bool made() const { return !folder_.empty(); }
  // Moves the calling process in.
  bool Join() const { return Write(folder_ + "/cgroup.procs", std::to_string(getpid())); }

 private:
  static bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
  }
  static std::string OwnV1Group() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t first = line.find(':'), second = line.find(':', first + 1);
      if (second == std::string::npos) continue;
      if (("," + line.substr(first + 1, second - first - 1) + ",").find(",memory,") != std::string::npos) {
        const std::string group = line.substr(second + 1);
        struct stat info {};
        return stat(("/sys/fs/cgroup/memory" + group).c_str(), &info) == 0 && group != "/" ? group : "";
      }
    }
    return "";
  }
  bool Make(const std::string& folder, const char* limitFile, std::uint64_t bytes) {
    if (mkdir(folder.c_str(), 0755) != 0) return false;
    if (!Write(folder + "/" + limitFile, std::to_string(bytes))) {
      rmdir(folder.c_str());
      return false;
    }
    folder_ = folder;
    return true;
  }

  std::string folder_;
};

TEST(MemoryBound, HugeDeclarationsAreRefusedInASmallMemoryCgroup) {
  std::string why;
  MemoryCgroup group(4 * kGiB, &why);
  if (!group.made()) GTEST_SKIP() << why;
  for (const std::string& file : HugeDeclarations()) {
    const ChildResult child = RunInChild([&]() -> int {
      if (!group.Join()) return 10;
      if (MemoryBound() > 4 * kGiB) return kNoLimit;  // the bound must see the group's limit
      return LoadAndTell(file);
    });
    ExpectCleanRefusal(child, file);
  }
}

// A PNG the machine could hold whose data ends in the first row: its bitmap (432 MB) is mapped
// but never faulted in beyond the rows the reader wrote. (A truncated JPEG or TIFF is another
// matter: their libraries fill every remaining row, so those cost the whole bitmap.)
TEST(MemoryBound, AReaderThatFailsEarlyCostsTheRowsItWrote) {
  if (!PictureFits(12000, 12000)) GTEST_SKIP() << "this machine cannot hold 12000 x 12000 pixels";
  ScratchDir scratch;
  BitmapPtr small = NoiseBitmap(8, 8, 5);
  ASSERT_TRUE(small);
  const Codec& png = CodecForPath("x.png");
  const std::string path = scratch / "early.png";
  ASSERT_NE(png.save(path, *small), 0);
  std::vector<std::uint8_t> file = ReadBytes(path);
  ASSERT_TRUE(DeclareSize(png.name, file, 12000, 12000));
  ASSERT_TRUE(WriteBytes(path, file));
  const long before = CurrentRssKb();
  const ChildResult child = RunInChild([&] { return png.load(path) ? 1 : 0; });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.status, 0);
  EXPECT_LT(child.maxRssKb - before, kEarlyFailureKb) << "peak memory grew by " << (child.maxRssKb - before) << " kB";
}

#ifndef SPINDRA_ASAN  // the sanitizer's own memory would be counted as the road's
// spindra-cli's road, from a 24-bit source (which the engine converts) to a GIF on a background
// colour (composite, 32-bit working copy, indices), never needs more than kBytesPerPicturePixel
// for each pixel of the larger of the picture and its turned output.
TEST(MemoryBound, TheRoadCostsAtMostTheBytesAPixelIsSaidToCost) {
  ScratchDir scratch;
  const Codec& jpeg = CodecForPath("x.jpg");
  BitmapPtr tiny = NoiseBitmap(8, 8, 1), picture = NoiseBitmap(2000, 2000, 2);
  ASSERT_TRUE(tiny && picture);
  ASSERT_NE(jpeg.save(scratch / "tiny.jpg", *tiny), 0);
  ASSERT_NE(jpeg.save(scratch / "picture.jpg", *picture), 0);
  auto peakKb = [&](const std::string& input, const char* degrees) {
    const ChildResult r = RunProgram({SPINDRA_CLI_PATH, "rotate", "--degrees", degrees, "--background", "#808080",
                                      input, scratch / "out.gif"},
                                     kTimeoutSeconds);
    EXPECT_TRUE(r.exited && r.status == 0) << r.output;
    return r.maxRssKb;
  };
  struct Case {
    const char* degrees;
    double pixels;  // the larger of the source and the output
  } cases[] = {{"0", 2000.0 * 2000.0}, {"45", 2828.0 * 2828.0}};
  for (const Case& c : cases) {
    const long base = peakKb(scratch / "tiny.jpg", c.degrees);
    const long peak = peakKb(scratch / "picture.jpg", c.degrees);
    const double perPixel = static_cast<double>(peak - base) * 1024.0 / c.pixels;
    EXPECT_LE(perPixel, static_cast<double>(kBytesPerPicturePixel)) << c.degrees << " degrees";
    RecordProperty(std::string("bytes_per_pixel_") + c.degrees, std::to_string(perPixel));
  }
}
#endif

}  // namespace
