// spindra-cli level and rotate --auto-level: the printed angle, its exit statuses, and the
// turn --auto-level makes being exactly that of --degrees with the printed angle.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "cli/Batch.h"
#include "tests/cli/CliRunner.h"
#include "formats/FormatTable.h"
#include "imaging/Rotate.h"
#include "session/AngleText.h"
#include "tests/support/ScratchDirTest.h"

namespace {

class LevelCli : public ScratchDirTest {
 protected:
  // A facade of dark windows turned by `degrees` and cropped to fit, saved as PNG.
  // `scale` 3 makes it large enough to be reduced before the search.
  std::string TiltedFacade(const std::string& name, double degrees, int scale = 1) {
    const int w = 600 * scale, h = 450 * scale;
    BitmapPtr b = CreateBitmap(w, h, 24);
    std::fill(b->pixels.data(), b->pixels.data() + b->pixels.size(), std::uint8_t{180});
    for (int y = 20; y + 40 < h; y += 60)
      for (int x = 15; x + 30 < w; x += 60)
        for (int j = y; j < y + 40; ++j) std::fill(b->RowFromBottom(j) + 3 * x, b->RowFromBottom(j) + 3 * (x + 30), std::uint8_t{40});
    BitmapPtr turned = RotateBitmap(b.get(), DegreesToRadians(degrees), SizeRule::CropToFit);
    return Save(name, *turned);
  }
  std::string Noise(const std::string& name) {
    BitmapPtr b = CreateBitmap(300, 200, 24);
    std::mt19937 rng(2);
    for (std::size_t i = 0; i < b->pixels.size(); ++i) b->pixels.data()[i] = static_cast<std::uint8_t>(rng());
    return Save(name, *b);
  }
  std::string Save(const std::string& name, const Bitmap& b) {
    const std::string path = Path(name);
    EXPECT_TRUE(SaveBitmap(FormatOf(kFileTypePng).write, path, b, SaveOptions{}));
    return path;
  }
};

TEST_F(LevelCli, PrintsTheAngleThatRotateTurnsBy) {
  const std::string in = TiltedFacade("tilted.png", 7.0);
  const CliResult level = RunCli({"level", in}, dir_);
  ASSERT_EQ(level.status, 0) << level.err;
  ASSERT_FALSE(level.out.empty());
  const std::string printed = level.out.substr(0, level.out.size() - 1);
  EXPECT_EQ(level.out.back(), '\n');
  EXPECT_TRUE(IsDecimalNumber(printed)) << printed;
  EXPECT_EQ(printed.size() - printed.find('.'), 3u) << "two decimals: " << printed;
  EXPECT_NEAR(ParseAngleText(printed), -7.0, 0.3);

  EXPECT_TRUE(level.err.empty()) << level.err;

  // --verbose says on standard error what the answer rests on; standard output stays the number.
  const CliResult verbose = RunCli({"level", "--verbose", in}, dir_);
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_EQ(verbose.out, level.out);
  EXPECT_TRUE(std::regex_match(verbose.err, std::regex("family=(horizontal|vertical|text) support=[1-9][0-9]* "
                                                       "confidence=(0\\.[0-9][0-9]|1\\.00)\n")))
      << verbose.err;

  // The same under a locale whose decimal point is a comma.
  const CliResult german = RunCli({"level", in}, dir_, {"LC_ALL=de_DE.UTF-8"});
  EXPECT_EQ(german.out, level.out);

  const CliResult automatic = RunCli({"rotate", "--auto-level", in, Path("auto.png")}, dir_);
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  const CliResult typed = RunCli({"rotate", "--degrees", printed, in, Path("typed.png")}, dir_);
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(ReadWhole(Path("auto.png")), ReadWhole(Path("typed.png")));
}

TEST_F(LevelCli, NoStructureAnswersNoneAndTurnsByNothing) {
  const std::string in = Noise("noise.png");
  const CliResult level = RunCli({"level", in}, dir_);
  EXPECT_EQ(level.status, 3);
  EXPECT_EQ(level.out, "none\n");
  const CliResult verbose = RunCli({"level", "--verbose", in}, dir_);
  EXPECT_EQ(verbose.status, 3);
  EXPECT_EQ(verbose.out, "none\n");
  EXPECT_TRUE(verbose.err.empty()) << verbose.err;

  const CliResult automatic = RunCli({"rotate", "--auto-level", in, Path("auto.png")}, dir_);
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_EQ(automatic.err, "spindra-cli: no clear level found\n");
  const CliResult typed = RunCli({"rotate", "--degrees", "0", in, Path("typed.png")}, dir_);
  ASSERT_EQ(typed.status, 0);
  EXPECT_EQ(ReadWhole(Path("auto.png")), ReadWhole(Path("typed.png")));
}

TEST_F(LevelCli, ErrorsAndTheirStatuses) {
  const CliResult missing = RunCli({"level", Path("missing.png")}, dir_);
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.out.empty());
  std::filesystem::create_directory(Path("folder"));
  EXPECT_EQ(RunCli({"level", Path("folder")}, dir_).status, 1);

  const std::string in = Noise("noise.png");
  // The input file exists, so these runs can fail on their arguments alone.
  const std::vector<std::vector<std::string>> usage = {
      {"level"},
      {"level", in, in},
      {"level", "--bogus", in},
      {"level", "--degrees", "3", in},
      {"rotate", "--auto-level", "--degrees", "3", in, Path("out.png")},
      {"rotate", "--auto-level", "--radians", "0.1", in, Path("out.png")},
  };
  for (const auto& args : usage) {
    const CliResult result = RunCli(args, dir_);
    EXPECT_EQ(result.status, 64) << args[1];
    EXPECT_TRUE(result.out.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
}

// Workers side by side each search for the level while others are inside OpenCV's parallel
// loops; a search that set OpenCV's process-wide thread count crashed such batches now and
// then, so the batch runs several times.
TEST_F(LevelCli, ManyWorkersLevelABatchSideBySide) {
  std::filesystem::create_directory(Path("in"));
  std::vector<std::string> inputs;
  for (int k = 0; k < 30; ++k) inputs.push_back(TiltedFacade("in/p" + std::to_string(k) + ".png", 1.0 + 0.25 * k, 3));
  for (int run = 0; run < 4; ++run) {
    std::filesystem::create_directory(Path("out" + std::to_string(run)));
    std::vector<std::string> args = {"rotate", "--auto-level", "--crop-to-fit", "--threads", "15"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--output-dir", Path("out" + std::to_string(run))});
    const CliResult batch = RunCli(args, dir_);
    ASSERT_EQ(batch.status, 0) << "run " << run << ": " << batch.err;
    for (int k = 0; k < 30; ++k)
      EXPECT_TRUE(std::filesystem::exists(Path("out" + std::to_string(run) + "/p" + std::to_string(k) + ".png")));
  }
}

// The threads of a run as the kernel counts them, or 0 once it has gone.
int ThreadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

// Every pool of a batch (its workers, the engine's bands, the codecs', OpenCV's) draws on the
// one budget: two threads of work and a spare worker, which reads and computes while they wait
// on the disk.
TEST_F(LevelCli, AutoLevelBatchOnTwoThreadsKeepsToThem) {
  std::filesystem::create_directory(Path("in"));
  std::filesystem::create_directory(Path("out"));
  std::vector<std::string> args = {"rotate", "--auto-level", "--crop-to-fit", "--threads", "2"};
  const ImageFileType types[] = {kFileTypePng, kFileTypeJpeg, kFileTypeTiff};
  const char* extensions[] = {".png", ".jpg", ".tif"};
  for (int k = 0; k < 6; ++k) {
    const std::string name = "in/p" + std::to_string(k) + extensions[k % 3];
    const std::string path = TiltedFacade(name, 2.0 + k, 3);
    BitmapPtr b = FormatOf(kFileTypePng).read(path).bitmap;
    ASSERT_TRUE(b);
    ASSERT_TRUE(SaveBitmap(FormatOf(types[k % 3]).write, path, *b, SaveOptions{}));
    args.push_back(path);
  }
  args.insert(args.end(), {"--format", "png", "--output-dir", Path("out")});
  const pid_t pid = StartCli(args, dir_);
  ASSERT_GT(pid, 0);
  int peak = 0;
  // Sampled until it ends, without reaping it, so that the last samples still see it.
  for (siginfo_t info{}; waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;)
    peak = std::max(peak, ThreadsOf(pid));
  const CliResult batch = FinishCli(pid, dir_);
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_GE(peak, 2);  // the two workers were seen
  EXPECT_LE(peak, 2 + static_cast<int>(SpareWorkers(2, 6)));
}

}  // namespace
