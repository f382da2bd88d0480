// spindra-cli rotate INPUT... --output-dir DIR: a batch of every format with files that
// fail, checked against the two-operand form file by file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "formats/Png.h"
#include "tests/support/ScratchDirTest.h"

namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class BatchTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::create_directories(Path("in"));
    fs::create_directories(Path("out"));
    fs::create_directories(Path("single"));
  }
  std::string Data(const std::string& folder, const std::string& name) const {
    return (fs::path(SPINDRA_TEST_DATA) / folder / name).string();
  }
  // Copies a test file into in/ under `name`.
  std::string Input(const std::string& folder, const std::string& file, const std::string& name) {
    fs::copy_file(Data(folder, file), Path("in/" + name));
    return Path("in/" + name);
  }
  // Twelve inputs: all five formats, two of them twice, a name with a space, a GIF with a
  // transparent colour, and two that cannot be opened.
  std::vector<std::string> TwelveInputs() {
    std::vector<std::string> inputs = {
        Input("flows", "picture.bmp", "picture.bmp"),
        Input("flows", "opaque.gif", "opaque.gif"),
        Input("flows", "transparent.gif", "transparent.gif"),
        Input("flows", "photo.jpg", "photo.jpg"),
        Input("flows", "picture.png", "picture.png"),
        Input("flows", "picture.tiff", "picture.tiff"),
        Input("cli", "picture.bmp", "second picture.bmp"),
        Input("cli", "photo.jpg", "second.jpeg"),
        Input("bmp", "pal8rle.bmp", "rle.bmp"),
        Input("flows", "picture.png", "copy.PNG"),
    };
    inputs.insert(inputs.begin() + 3, Path("in/missing.png"));
    { std::ofstream(Path("in/broken.tif")) << "not a TIFF"; }
    inputs.insert(inputs.begin() + 7, Path("in/broken.tif"));
    return inputs;
  }
  std::vector<std::string> Rotate(const std::vector<std::string>& inputs, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"rotate", "--degrees", "30", "--background", "#336699"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
  }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir_); }
};

// Every input that opens is written as the two-operand form writes it; the two that fail
// give their message and one reason line each, and the others go on.
TEST_F(BatchTest, TwelveFilesOfEveryFormatWithTwoThatFail) {
  const std::vector<std::string> inputs = TwelveInputs();
  ASSERT_EQ(inputs.size(), 12u);
  for (const char* threads : {"1", "3", "16"}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    const CliResult batch = Run(Rotate(inputs, {"--threads", threads, "--output-dir", Path("out")}));
    EXPECT_EQ(batch.status, 1) << batch.err;  // the first failure, missing.png, cannot be opened

    const std::vector<std::string> lines = Lines(batch.err);
    ASSERT_EQ(lines.size(), 4u) << batch.err;
    for (const std::string& failed : {Path("in/missing.png"), Path("in/broken.tif")}) {
      int found = 0;
      for (std::size_t i = 1; i < lines.size(); ++i) {
        if (StartsWith(lines[i], "spindra-cli: '" + failed + "'")) {
          EXPECT_EQ(lines[i - 1], "Cannot open file.");
          ++found;
        }
      }
      EXPECT_EQ(found, 1) << failed << "\n" << batch.err;
    }

    std::size_t written = 0;
    for (const std::string& input : inputs) {
      const std::string name = fs::path(input).filename().string();
      if (name == "missing.png" || name == "broken.tif") {
        EXPECT_FALSE(fs::exists(Path("out/" + name)));
        continue;
      }
      if (threads == std::string("1")) {
        const CliResult single = Run(Rotate({input, Path("single/" + name)}, {}));
        ASSERT_EQ(single.status, 0) << single.err;
      }
      EXPECT_EQ(ReadWhole(Path("out/" + name)), ReadWhole(Path("single/" + name))) << name;
      ++written;
    }
    EXPECT_EQ(written, 10u);
  }
}

TEST_F(BatchTest, FormatWritesEveryOutputInIt) {
  const std::vector<std::string> inputs = {Input("flows", "picture.bmp", "a.bmp"),
                                           Input("flows", "photo.jpg", "b.tar.jpg"),
                                           Input("flows", "picture.bmp", "noextension")};
  const CliResult batch = Run(Rotate(inputs, {"--format", "png", "--output-dir", Path("out") + "/"}));
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.err, "");
  for (const char* name : {"a.png", "b.tar.png", "noextension.png"}) {
    EXPECT_NE(LoadPng(Path("out/") + name).bitmap, nullptr) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 3);
}

// The exit status is that of the first input, in operand order, that failed.
TEST_F(BatchTest, ExitStatusOfTheFirstFailureInOperandOrder) {
  const std::string good = Input("flows", "picture.bmp", "good.bmp");
  const std::string unsaved = Input("flows", "picture.png", "unsaved.png");
  fs::create_directories(Path("out/unsaved.png"));  // the output's name is taken by a folder
  const CliResult saveFirst = Run(Rotate({good, unsaved, Path("in/missing.bmp")}, {"--output-dir", Path("out")}));
  EXPECT_EQ(saveFirst.status, 2) << saveFirst.err;
  EXPECT_TRUE(fs::exists(Path("out/good.bmp")));
  const CliResult openFirst = Run(Rotate({Path("in/missing.bmp"), unsaved, good}, {"--output-dir", Path("out")}));
  EXPECT_EQ(openFirst.status, 1) << openFirst.err;
  const std::vector<std::string> lines = Lines(openFirst.err);
  ASSERT_EQ(lines.size(), 4u) << openFirst.err;
  EXPECT_NE(openFirst.err.find("Cannot save file.\nspindra-cli: '" + unsaved + "': '" + Path("out/unsaved.png") +
                               "' is a folder\n"),
            std::string::npos)
      << openFirst.err;
}

// Two outputs of the run, or an output and an input, naming one path or one file: nothing
// is read or written.
TEST_F(BatchTest, OutputsThatCollideRefuseTheWholeRun) {
  const std::string a = Input("flows", "picture.bmp", "a.bmp");
  const std::string png = Input("flows", "picture.png", "a.png");
  fs::create_directories(Path("other"));
  fs::copy_file(a, Path("other/a.bmp"));
  fs::create_hard_link(png, Path("out/linked.bmp"));
  fs::copy_file(a, Path("out/kept.bmp"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"the same file name from two folders", {a, Path("other/a.bmp"), "--output-dir", Path("out")}},
      {"two names made alike by --format", {a, png, "--format", "gif", "--output-dir", Path("out")}},
      {"an input twice", {a, a, "--output-dir", Path("out")}},
      {"an output that is an input", {a, "--output-dir", Path("in")}},
      {"the same folder by another name", {a, "--output-dir", Path("in/../in")}},
      {"an output hard-linked to an input", {Path("in/a.png"), Path("out/../in/linked.bmp"), "--output-dir", Path("out")}},
      {"an input that is a link to its own output", {Path("in/kept.bmp"), "--output-dir", Path("out")}},
  };
  fs::create_symlink("../out/kept.bmp", Path("in/kept.bmp"));
  fs::copy_file(png, Path("in/linked.bmp"));
  const auto before = fs::last_write_time(Path("out/kept.bmp"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = Run(Rotate(c.args, {}));
    EXPECT_EQ(result.status, 64) << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(StartsWith(result.err, "spindra-cli: '")) << result.err;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 2);
  EXPECT_EQ(fs::last_write_time(Path("out/kept.bmp")), before);
}

TEST_F(BatchTest, OutputFolderMustBeAWritableFolder) {
  const std::string a = Input("flows", "picture.bmp", "a.bmp");
  std::vector<std::string> folders = {Path("no-such-folder"), a};
  if (geteuid() != 0) {  // permissions do not stop root
    fs::create_directories(Path("locked"));
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    folders.push_back(Path("locked"));
  }
  for (const std::string& folder : folders) {
    const CliResult result = Run(Rotate({a}, {"--output-dir", folder}));
    EXPECT_EQ(result.status, 2) << folder;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "Cannot save file.");
  }
}

// --verbose lines start with the input's name, printed safely; so do a failure's lines.
TEST_F(BatchTest, VerboseLinesNameTheirInput) {
  const std::string odd = Input("flows", "picture.bmp", "odd\nname\x1b[2J.bmp");
  const std::string plain = Input("flows", "photo.jpg", "plain.jpg");
  const CliResult result = Run(Rotate({odd, plain}, {"--verbose", "--output-dir", Path("out")}));
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 6u) << result.err;
  const std::string safeOdd = Path("in/odd\\nname\\x1b[2J.bmp");
  int oddLines = 0;
  for (const std::string& line : lines) {
    if (StartsWith(line, safeOdd + ": ")) {
      ++oddLines;
    } else {
      EXPECT_TRUE(StartsWith(line, plain + ": ")) << line;
    }
  }
  EXPECT_EQ(oddLines, 3);
  EXPECT_TRUE(fs::exists(Path("out/odd\nname\x1b[2J.bmp")));  // the file itself keeps its name
}

// The progress line is for a person at a terminal, never for a log.
TEST_F(BatchTest, ProgressOnlyOnATerminal) {
  const std::vector<std::string> inputs = {Input("flows", "picture.bmp", "a.bmp"), Input("flows", "photo.jpg", "b.jpg"),
                                           Input("flows", "picture.png", "c.png")};
  const std::vector<std::string> args = Rotate(inputs, {"--threads", "1", "--output-dir", Path("out")});
  const CliResult logged = Run(args);
  ASSERT_EQ(logged.status, 0);
  EXPECT_EQ(logged.err, "");
  const CliResult shown = RunCliOnTerminal(args);
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Each redraw names the picture just done; the pictures may finish in any order.
  for (const char* count : {"[1/3] ", "[2/3] ", "[3/3] "})
    EXPECT_NE(shown.err.find(std::string("\r\033[K") + count + Path("in/")), std::string::npos) << shown.err;
  for (const std::string& input : inputs) EXPECT_NE(shown.err.find("] " + input), std::string::npos) << input;
  EXPECT_EQ(shown.err.find('\n'), std::string::npos) << "no line is left behind";
}

}  // namespace
