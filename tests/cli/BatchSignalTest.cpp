// A batch stopped by SIGINT or SIGTERM: no further input is taken, the one under way ends,
// the report names exactly the inputs that ended, and the exit status tells the signal.
//
// The test holds the batch back through its report: the report is a FIFO that holds one line
// only (its pipe is one page and each line is longer than half a page, by the inputs' long
// folder names), so the batch can be at most one line ahead of what the test has read. Which
// input is under way when the signal comes never depends on the machine's speed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "tests/cli/CliRunner.h"
#include "tests/cli/ReportLines.h"
#include "tests/support/ScratchDirTest.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kInputs = 8;
constexpr std::size_t kPipePage = 4096;

class BatchSignalTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::path deep = Path("in");
    while (deep.string().size() < kPipePage / 2 + 100) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    fs::create_directories(Path("out"));
    for (std::size_t i = 0; i < kInputs; ++i) {
      const fs::path input = deep / ("p" + std::to_string(i) + ".bmp");
      fs::copy_file(fs::path(SPINDRA_TEST_DATA) / "flows" / "picture.bmp", input);
      inputs_.push_back(input.string());
    }
    ASSERT_EQ(mkfifo(Path("report").c_str(), 0600), 0);
    // Opened before the batch, so that the pipe is made small before a line goes in; the
    // holder keeps reads waiting until the batch has opened its end.
    reader_ = open(Path("report").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    holder_ = open(Path("report").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder_, 0);
    ASSERT_EQ(fcntl(reader_, F_SETPIPE_SZ, static_cast<int>(kPipePage)), static_cast<int>(kPipePage));
    ASSERT_EQ(fcntl(reader_, F_SETFL, 0), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
    if (holder_ >= 0) close(holder_);
    ScratchDirTest::TearDown();
  }

  pid_t Start() {
    std::vector<std::string> args = {"rotate",   "--degrees", "7", "--threads", "1", "--report", Path("report"),
                                     "--output-dir", Path("out")};
    args.insert(args.end(), inputs_.begin(), inputs_.end());
    return StartCli(args, dir_, {"SPINDRA_NAMED_TEMPORARY=1"});
  }
  // One line of the report, as the batch wrote it.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (read(reader_, &c, 1) == 1) {
      line += c;
      if (c == '\n') break;
    }
    if (holder_ >= 0) {  // the batch's end is open now: let its closing end the reads
      close(holder_);
      holder_ = -1;
    }
    return line;
  }
  std::string ReadToEnd() {
    std::string text;
    char buffer[kPipePage];
    ssize_t n = 0;
    while ((n = read(reader_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  std::vector<std::string> inputs_;
  int reader_ = -1;
  int holder_ = -1;
};

TEST_F(BatchSignalTest, FinishesTheInputUnderWayAndReportsExactlyWhatEnded) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    if (holder_ < 0) holder_ = open(Path("report").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    std::string report = ReadLine();
    ASSERT_GT(report.size(), kPipePage / 2);
    ASSERT_EQ(kill(pid, signal), 0);
    // The rest is read once the batch has taken the signal, which on a loaded machine may
    // reach a thread that waits for a core: the lines read meanwhile let workers go on.
    while (ReadWhole(Path("cli-stderr.txt")).find("stopping") == std::string::npos) usleep(1000);
    report += ReadToEnd();
    const CliResult result = FinishCli(pid, dir_);

    EXPECT_EQ(result.status, status) << result.err;
    const std::optional<std::vector<ReportLineFields>> lines = ParseReport(report);
    ASSERT_TRUE(lines.has_value()) << report;
    // The first line was read before the signal and the pipe holds one more; each worker (the
    // one thread's and the spare that computes while it waits on the disk) may have had a
    // line waiting to go in and an input under way, which it finishes.
    const std::size_t workers = 1 + SpareWorkers(1, kInputs);
    EXPECT_GE(lines->size(), 1u);
    EXPECT_LE(lines->size(), 2 + 2 * workers);
    EXPECT_LT(lines->size(), kInputs);
    const std::vector<std::string> err = Lines(result.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front(), "spindra-cli: stopping once the inputs under way are done (signal again to stop at once)");
    EXPECT_EQ(err.back(), "spindra-cli: interrupted after " + std::to_string(lines->size()) + " of " +
                              std::to_string(kInputs) + " inputs");
    std::set<std::string> reported, written;
    for (const ReportLineFields& line : *lines) {
      EXPECT_EQ(line.status, "written");
      reported.insert(fs::path(line.output).filename().string());
    }
    // Exactly the reported outputs, each complete, and no temporary file beside them.
    for (const auto& entry : fs::directory_iterator(Path("out"))) written.insert(entry.path().filename().string());
    EXPECT_EQ(written, reported);
    for (const std::string& name : written) EXPECT_GT(fs::file_size(Path("out/" + name)), 54u) << name;
  }
}

// A second signal does not wait for the input under way: the process ends by that signal.
TEST_F(BatchSignalTest, ASecondSignalStopsAtOnce) {
  // A full pipe: the batch cannot write even its first line until this test reads.
  const std::string filler(kPipePage, 'x');
  ASSERT_EQ(write(holder_, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  // Once an output is there (not only its hidden temporary file) the batch is under way, and
  // its workers stay held at their inputs' lines.
  const auto Outputs = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("out"))) names.push_back(entry.path().filename().string());
    return names;
  };
  const auto Finished = [&] {
    const std::vector<std::string> names = Outputs();
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.front() != '.'; });
  };
  while (!Finished()) usleep(1000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // Two signals sent together could arrive as one: the second follows the first's notice.
  while (ReadWhole(Path("cli-stderr.txt")).find("stopping") == std::string::npos) usleep(1000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const CliResult result = FinishCli(pid, dir_);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  EXPECT_EQ(result.err.find("interrupted after"), std::string::npos) << result.err;
  // Each worker (the thread's and the spare) is held at its first input's line.
  const std::size_t outputs = Outputs().size();
  EXPECT_GE(outputs, 1u);
  EXPECT_LE(outputs, 1 + SpareWorkers(1, kInputs));
}

}  // namespace
