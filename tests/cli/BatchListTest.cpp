// Batches past the command line: inputs from a list, shards of it, resuming with
// --skip-existing, and the JSON-lines report.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/cli/ReportLines.h"
#include "tests/support/ScratchDirTest.h"

namespace {

namespace fs = std::filesystem;

class BatchListTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::create_directories(Path("in"));
    fs::create_directories(Path("out"));
  }
  // A small picture copied to in/<name>; its path.
  std::string Picture(const std::string& name) {
    fs::copy_file(fs::path(SPINDRA_TEST_DATA) / "flows" / "picture.bmp", Path("in/" + name));
    return Path("in/" + name);
  }
  void WriteList(const std::string& name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
  CliResult Rotate(std::vector<std::string> args, const fs::path& input = "/dev/null") {
    args.insert(args.begin(), {"rotate", "--degrees", "12.5", "--output-dir", Path("out")});
    return RunCli(args, dir_, {}, {}, input);
  }
  std::vector<ReportLineFields> Report(const std::string& name) {
    const std::optional<std::vector<ReportLineFields>> lines = ParseReport(ReadWhole(Path(name)));
    EXPECT_TRUE(lines.has_value()) << ReadWhole(Path(name));
    return lines.value_or(std::vector<ReportLineFields>{});
  }
};

// N runs given the same inputs and K = 0 ... N-1 take the inputs at positions K modulo N of
// the operands followed by the list, and together turn each exactly once.
TEST_F(BatchListTest, ShardsOfOperandsAndListTurnEveryInputOnce) {
  std::vector<std::string> all = {Picture("op0.bmp"), Picture("op1.bmp")};
  std::vector<std::string> listed;
  for (const char* name : {"l0.bmp", "l1 with space.bmp", "l2.bmp", "l3.bmp", "l4.bmp", "l5.bmp", "l6.bmp"})
    listed.push_back(Picture(name));
  const std::string newline = Picture("new\nline.bmp");  // only a NUL-ended list can name it
  const auto Printed = [](const std::string& name) { return name.substr(0, name.find('\n')) + "\\n" + name.substr(name.find('\n') + 1); };
  struct Case {
    const char* name;
    std::vector<std::string> list;  // the list's names in order
    std::string text;               // the list file as written
    std::vector<std::string> options;
    bool fromStdin;
  };
  std::string lines, nulls;
  for (const std::string& name : listed) lines += name + "\n\n";  // empty lines are skipped
  lines.pop_back();
  std::vector<std::string> withNewline = listed;
  withNewline.insert(withNewline.begin() + 3, newline);
  for (const std::string& name : withNewline) nulls += name + '\0';
  const std::vector<Case> cases = {
      {"lines", listed, lines, {"--from-list", Path("list")}, false},
      {"NUL-ended names on standard input", withNewline, nulls, {"--from-list", "-", "--null"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteList("list", c.text);
    std::vector<std::string> inputs = all;
    inputs.insert(inputs.end(), c.list.begin(), c.list.end());
    std::map<std::string, int> turned;
    for (int k = 0; k < 3; ++k) {
      fs::remove_all(Path("out"));
      fs::create_directories(Path("out"));
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"--shard", std::to_string(k) + "/3", "--report", Path("report"), all[0], all[1]});
      fs::remove(Path("report"));
      const CliResult result = Rotate(args, c.fromStdin ? fs::path(Path("list")) : fs::path("/dev/null"));
      ASSERT_EQ(result.status, 0) << result.err;
      std::set<std::string> expected, reported, written;
      for (std::size_t i = static_cast<std::size_t>(k); i < inputs.size(); i += 3) expected.insert(inputs[i]);
      for (const ReportLineFields& line : Report("report")) {
        EXPECT_EQ(line.status, "written");
        // The report prints a newline in a name as the messages do.
        const std::string input = line.input == Printed(newline) ? newline : line.input;
        reported.insert(input);
        ++turned[input];
      }
      for (const auto& entry : fs::directory_iterator(Path("out"))) written.insert(Path("in/") + entry.path().filename().string());
      EXPECT_EQ(reported, expected);
      EXPECT_EQ(written, expected);
    }
    EXPECT_EQ(turned.size(), inputs.size());
    for (const auto& [input, times] : turned) EXPECT_EQ(times, 1) << input;
  }
}

// The same output for two inputs is refused even when they fall into different shards: the
// runs side by side would write it twice.
TEST_F(BatchListTest, CollidingOutputsRefuseEveryShard) {
  fs::create_directories(Path("in/other"));
  const std::string a = Picture("x.bmp");
  fs::copy_file(a, Path("in/other/x.bmp"));
  WriteList("list", a + "\n" + Path("in/other/x.bmp") + "\n");
  for (const char* shard : {"0/2", "1/2"}) {
    const CliResult result = Rotate({"--from-list", Path("list"), "--shard", shard});
    EXPECT_EQ(result.status, 64) << result.err;
    EXPECT_NE(result.err.find("would be written for both"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(fs::is_empty(Path("out")));
}

TEST_F(BatchListTest, MisusedOptionsAreUsageErrors) {
  const std::string a = Picture("a.bmp");
  WriteList("list", a + "\n");
  WriteList("nul-list", a + '\0' + Path("in/b.bmp") + '\0');
  const std::vector<std::vector<std::string>> cases = {
      {"--shard", "2/2", "--from-list", Path("list")},
      {"--shard", "-1/2", a},
      {"--shard", "0/0", a},
      {"--shard", "1", a},
      {"--shard", "1/2/3", a},
      {"--shard", " 0/2", a},
      {"--from-list", ""},
      {"--null", a},
      {"--from-list", Path("nul-list")},  // a NUL in a list of lines
  };
  for (const std::vector<std::string>& args : cases) {
    const CliResult result = Rotate(args);
    EXPECT_EQ(result.status, 64) << args[0] << " " << args[1] << ": " << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  }
  // Without a batch these options mean nothing.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--shard", "0/2"}, {"--from-list", Path("list")}, {"--skip-existing"}, {"--report", Path("r")}}) {
    std::vector<std::string> full = {"rotate", "--degrees", "3"};
    full.insert(full.end(), args.begin(), args.end());
    full.insert(full.end(), {a, Path("single.bmp")});
    const CliResult result = RunCli(full, dir_);
    EXPECT_EQ(result.status, 64) << args[0];
    EXPECT_NE(result.err.find(args[0] + " needs --output-dir"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(fs::is_empty(Path("out")));
  EXPECT_FALSE(fs::exists(Path("r")));
  // A list that cannot be read is an input that cannot be opened.
  for (const std::string& list : {Path("no-such-list"), Path("in")}) {
    const CliResult result = Rotate({"--from-list", list});
    EXPECT_EQ(result.status, 1) << list;
    EXPECT_EQ(result.err.rfind("spindra-cli: the list '" + list + "' cannot be read: ", 0), 0u) << result.err;
  }
  // An empty list, or a shard past its end, is a batch with nothing to do.
  WriteList("empty", "\n");
  EXPECT_EQ(Rotate({"--from-list", Path("empty")}).status, 0);
  EXPECT_EQ(Rotate({"--from-list", Path("list"), "--shard", "5/9"}).status, 0);
  EXPECT_TRUE(fs::is_empty(Path("out")));
}

// One line per input with what became of it; names and reasons escaped as the messages
// print them, so every line is valid UTF-8 JSON on one line.
TEST_F(BatchListTest, ReportSaysWhatBecameOfEachInput) {
  const std::string good = Picture("good.bmp");
  const std::string odd = Picture("quote\" back\\slash \xff tab\t.bmp");
  const std::string missing = Path("in/missing.png");
  std::ofstream(Path("in/broken.png")) << "not a PNG";
  const std::string broken = Path("in/broken.png");
  for (int run = 1; run <= 2; ++run) {  // a second run appends
    const CliResult result = Rotate({"--threads", "2", "--report", Path("report"), good, missing, odd, broken});
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<ReportLineFields> lines = Report("report");
    ASSERT_EQ(lines.size(), 4u * static_cast<std::size_t>(run));
  }
  std::map<std::string, ReportLineFields> byInput;
  for (const ReportLineFields& line : Report("report")) byInput.insert_or_assign(line.input, line);
  const std::string safeOdd = Path("in/quote\" back\\\\slash \\xff tab\\t.bmp");
  ASSERT_EQ(byInput.size(), 4u);
  for (const std::string& input : {good, safeOdd}) {
    SCOPED_TRACE(input);
    const ReportLineFields& line = byInput.at(input);
    EXPECT_EQ(line.status, "written");
    EXPECT_EQ(line.output, Path("out/") + fs::path(input).filename().string());
    EXPECT_EQ(line.reason, std::nullopt);
    EXPECT_EQ(line.degrees, "12.5");
  }
  EXPECT_TRUE(fs::exists(Path("out/quote\" back\\slash \xff tab\t.bmp")));
  const ReportLineFields& gone = byInput.at(missing);
  EXPECT_EQ(gone.status, "failed");
  EXPECT_EQ(gone.reason, "'" + missing + "': No such file or directory");
  EXPECT_EQ(gone.degrees, std::nullopt);
  EXPECT_EQ(byInput.at(broken).status, "failed");
  EXPECT_NE(byInput.at(broken).reason.value_or("").find("is not a picture this program can read"), std::string::npos);
  for (const auto& [input, line] : byInput) EXPECT_NE(line.seconds.find('.'), std::string::npos) << line.seconds;

  // A report that cannot be opened stops the run before anything is read.
  fs::remove_all(Path("out"));
  fs::create_directories(Path("out"));
  const CliResult refused = Rotate({"--report", Path("in"), good});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.err, "Cannot save file.\nspindra-cli: the report '" + Path("in") + "' cannot be opened: Is a directory\n");
  EXPECT_TRUE(fs::is_empty(Path("out")));
}

// Runs side by side may share one report: each line is written whole, with one write.
TEST_F(BatchListTest, RunsSideBySideShareOneReport) {
  std::string list;
  std::vector<std::string> inputs;
  for (int i = 0; i < 24; ++i) inputs.push_back(Picture("p" + std::to_string(i) + ".bmp"));
  for (const std::string& input : inputs) list += input + "\n";
  WriteList("list", list);
  std::vector<pid_t> runs;
  for (int k = 0; k < 4; ++k) {
    fs::create_directories(Path("run" + std::to_string(k)));
    runs.push_back(StartCli({"rotate", "--degrees", "5", "--threads", "2", "--from-list", Path("list"), "--shard",
                             std::to_string(k) + "/4", "--report", Path("report"), "--output-dir", Path("out")},
                            Path("run" + std::to_string(k))));
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(FinishCli(runs[static_cast<std::size_t>(k)], Path("run" + std::to_string(k))).status, 0);
  std::multiset<std::string> reported;
  for (const ReportLineFields& line : Report("report")) reported.insert(line.input);
  EXPECT_EQ(reported, std::multiset<std::string>(inputs.begin(), inputs.end()));
}

// --skip-existing leaves an input alone when its output is not older than it, so that a run
// resumes: outputs made after their input stay, an input changed since is turned again, and
// failures are tried again.
TEST_F(BatchListTest, SkipExistingResumesWhereARunStopped) {
  const std::string kept = Picture("kept.bmp");
  const std::string same = Picture("same-time.bmp");
  const std::string changed = Picture("changed.bmp");
  const std::string lost = Picture("lost.bmp");
  const std::string missing = Path("in/missing.bmp");
  const std::vector<std::string> inputs = {kept, same, changed, lost, missing};
  std::vector<std::string> args = {"--skip-existing", "--report", Path("report")};
  args.insert(args.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(Rotate(args).status, 1);
  // Set the times: outputs newer, the same, older than their input; one output gone.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(kept, now - std::chrono::hours(2));
  fs::last_write_time(Path("out/kept.bmp"), now - std::chrono::hours(1));
  fs::last_write_time(same, now - std::chrono::hours(1));
  fs::last_write_time(Path("out/same-time.bmp"), now - std::chrono::hours(1));
  fs::last_write_time(Path("out/changed.bmp"), now - std::chrono::hours(2));
  fs::last_write_time(changed, now - std::chrono::hours(1));
  fs::remove(Path("out/lost.bmp"));
  struct stat keptBefore {};
  ASSERT_EQ(stat(Path("out/kept.bmp").c_str(), &keptBefore), 0);

  fs::remove(Path("report"));
  EXPECT_EQ(Rotate(args).status, 1);
  std::map<std::string, std::string> status;
  for (const ReportLineFields& line : Report("report")) status[line.input] = line.status;
  const std::map<std::string, std::string> expected = {
      {kept, "skipped"}, {same, "skipped"}, {changed, "written"}, {lost, "written"}, {missing, "failed"}};
  EXPECT_EQ(status, expected);
  struct stat keptAfter {};
  ASSERT_EQ(stat(Path("out/kept.bmp").c_str(), &keptAfter), 0);
  EXPECT_EQ(keptAfter.st_ino, keptBefore.st_ino);
  EXPECT_EQ(keptAfter.st_mtim.tv_sec, keptBefore.st_mtim.tv_sec);
  EXPECT_TRUE(fs::exists(Path("out/lost.bmp")));
  EXPECT_GT(fs::last_write_time(Path("out/changed.bmp")), fs::last_write_time(changed));
}

}  // namespace
