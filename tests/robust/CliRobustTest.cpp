// spindra-cli on everything a user or a script can hand it: bad arguments, missing and odd
// inputs, unusable output folders, and every file of the public corpus. Each ends with one
// clear line and the documented exit status, never a crash, a hang or a sanitizer report.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "HostileFiles.h"
#include "RobustSupport.h"

namespace {

constexpr int kUsage = 64;
constexpr int kCannotOpen = 1;
constexpr int kCannotSave = 2;
constexpr int kTimeoutSeconds = 60;  // a hang, not a slow run: the slowest file takes a few seconds

bool Sanitized(const std::string& output) {
  return output.find("Sanitizer") != std::string::npos || output.find("runtime error") != std::string::npos;
}

class CliArguments : public testing::Test {
 protected:
  void SetUp() override {
    BitmapPtr picture = NoiseBitmap(16, 12, 1);
    ASSERT_TRUE(picture);
    ASSERT_NE(Codecs()[0].save(input_, *picture), 0);
  }
  ScratchDir scratch_;
  const std::string input_ = scratch_ / "in.bmp";
  const std::string output_ = scratch_ / "out.png";
};

struct Invocation {
  std::vector<std::string> arguments;
  int status;
  const char* message;  // the documented first line, or null for a usage error
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A usage error is one line naming the program. A file that cannot be opened or saved gives
// the documented message on a line of its own (scripts match it), and at most one more line
// with the reason.
void ExpectClearMessage(const std::vector<Invocation>& cases) {
  for (const Invocation& c : cases) {
    std::vector<std::string> argv = {SPINDRA_CLI_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const std::string& a : c.arguments) shown += " '" + a + "'";
    SCOPED_TRACE("spindra-cli" + shown);
    const ChildResult r = RunProgram(argv, kTimeoutSeconds);
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_FALSE(Sanitized(r.output)) << r.output;
    const std::vector<std::string> lines = SplitLines(r.output);
    ASSERT_FALSE(lines.empty());
    if (c.message == nullptr) {
      EXPECT_EQ(lines.size(), 1u) << r.output;
      EXPECT_EQ(lines[0].rfind("spindra-cli: ", 0), 0u) << r.output;
    } else {
      EXPECT_EQ(lines[0], c.message) << r.output;
      EXPECT_LE(lines.size(), 2u) << r.output;
      if (lines.size() == 2) {
        EXPECT_EQ(lines[1].rfind("spindra-cli: ", 0), 0u) << r.output;
      }
    }
  }
}

TEST_F(CliArguments, BadArgumentsAreUsageErrors) {
  const std::string& in = input_;
  const std::string& out = output_;
  ExpectClearMessage({
      {{}, kUsage, nullptr},
      {{"turn", in, out}, kUsage, nullptr},
      {{"rotate"}, kUsage, nullptr},
      {{"rotate", in}, kUsage, nullptr},
      {{"rotate", in, out, out}, kUsage, nullptr},
      {{"rotate", "--bogus", in, out}, kUsage, nullptr},
      {{"rotate", in, out, "--degrees"}, kUsage, nullptr},
      {{"rotate", "--degrees", "ten", in, out}, kUsage, nullptr},
      {{"rotate", "--degrees", "", in, out}, kUsage, nullptr},
      {{"rotate", "--degrees", "12abc", in, out}, kUsage, nullptr},
      {{"rotate", "--radians", "0x", in, out}, kUsage, nullptr},
      {{"rotate", "--background", "red", in, out}, kUsage, nullptr},
      {{"rotate", "--background", "#12345", in, out}, kUsage, nullptr},
      {{"rotate", "--background", "#GG0000", in, out}, kUsage, nullptr},
      {{"rotate", "--gif-transparent", "#1234567", in, out}, kUsage, nullptr},
      {{"rotate", "--threads", "-1", in, out}, kUsage, nullptr},
      {{"rotate", "--threads", "many", in, out}, kUsage, nullptr},
      {{"rotate", "--threads", "99999999999999999999", in, out}, kUsage, nullptr},
  });
}

TEST_F(CliArguments, InputsThatCannotBeOpened) {
  const std::string zeros = scratch_ / "zeros";
  ASSERT_EQ(mkdir(zeros.c_str(), 0700), 0);
  std::vector<Invocation> cases = {
      {{"rotate", scratch_ / "missing.bmp", output_}, kCannotOpen, "Cannot open file."},
      {{"rotate", scratch_.path(), output_}, kCannotOpen, "Cannot open file."},
      {{"rotate", "/dev/null", output_}, kCannotOpen, "Cannot open file."},
      {{"rotate", "/dev/zero", output_}, kCannotOpen, "Cannot open file."},
  };
  // An endless stream of zeros behind each format's name: no reader may read it for ever.
  for (const Codec& codec : Codecs()) {
    const std::string link = zeros + "/zero" + codec.extension;
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    cases.push_back({{"rotate", link, output_}, kCannotOpen, "Cannot open file."});
  }
  // Headers that declare 65535 x 65535 (65500 x 65500 for JPEG) over the bytes of 8 x 8 pixels.
  BitmapPtr small = NoiseBitmap(8, 8, 2);
  ASSERT_TRUE(small);
  for (const Codec& codec : Codecs()) {
    const std::string huge = scratch_ / (std::string("huge") + codec.extension);
    ASSERT_NE(codec.save(huge, *small), 0);
    std::vector<std::uint8_t> bytes = ReadBytes(huge);
    const std::uint32_t side = std::string(codec.name) == "jpeg" ? 65500 : 65535;
    ASSERT_TRUE(DeclareSize(codec.name, bytes, side, side));
    ASSERT_TRUE(WriteBytes(huge, bytes));
    cases.push_back({{"rotate", huge, output_}, kCannotOpen, "Cannot open file."});
  }
  ExpectClearMessage(cases);
  EXPECT_EQ(access(output_.c_str(), F_OK), -1);
}

TEST_F(CliArguments, OutputsThatCannotBeSaved) {
  const std::string readOnly = scratch_ / "read-only";
  ASSERT_EQ(mkdir(readOnly.c_str(), 0500), 0);
  std::vector<Invocation> cases = {
      {{"rotate", input_, scratch_ / "no-such-folder/out.png"}, kCannotSave, "Cannot save file."},
      {{"rotate", input_, scratch_.path()}, kCannotSave, "Cannot save file."},
      {{"rotate", input_, input_ + "/out.png"}, kCannotSave, "Cannot save file."},  // a file as folder
      {{"rotate", input_, "/dev/full"}, kCannotSave, "Cannot save file."},
      {{"rotate", input_, "/proc/out.png"}, kCannotSave, "Cannot save file."},  // no one may create files there
  };
  // Root writes into a folder without write permission, so this case only means something for
  // other users.
  if (geteuid() != 0) cases.push_back({{"rotate", input_, readOnly + "/out.png"}, kCannotSave, "Cannot save file."});
  ExpectClearMessage(cases);
  EXPECT_EQ(ListDir(readOnly).size(), 0u);
}

// The sizes the manifest of the public corpus declares for its files (the header's, where no
// decoder could read the file).
struct Size {
  double width = 0, height = 0;
};

std::map<std::string, Size> DeclaredSizes(const std::string& root) {
  std::map<std::string, Size> sizes;
  std::ifstream manifest(root + "/manifest.tsv");
  std::string line;
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() < 4 || fields[2].empty() || fields[3].empty()) continue;
    sizes[root + "/" + fields[0]] = {std::fabs(std::atof(fields[2].c_str())), std::fabs(std::atof(fields[3].c_str()))};
  }
  return sizes;
}

// Every file of the public corpus and every fixture, good, bad or not a picture at all, turned
// and saved back in its own format. A file either comes out or is refused with "Cannot open
// file."; none takes more memory than a small multiple of the picture it declares and of its
// rendering.
TEST(CliCorpus, EveryFileIsTurnedOrRefusedWithinBoundedMemory) {
  const std::string shared = SPINDRA_SHARED_TESTDATA;
  if (!IsDirectory(shared)) GTEST_SKIP() << "public corpus not found: " << shared;
  std::vector<std::string> files = FilesUnder(shared);
  for (const std::string& f : FilesUnder(SPINDRA_TEST_DATA "/robust")) files.push_back(f);
  const std::map<std::string, Size> declared = DeclaredSizes(shared);

  // A quarter turn on a growing canvas: the rendering has the source's pixels, so the memory a
  // file may take is a small multiple of its declared picture (the 32-bit source and its
  // rendering), over what any run needs. Fixtures are not in the manifest; they are small.
  auto allowedKb = [&](const std::string& file) {
    const auto it = declared.find(file);
    const Size size = it == declared.end() ? Size{} : it->second;
    const double bytes = 2 * 4.0 * size.width * size.height;
    return static_cast<long>(192 * 1024 + 3 * bytes / 1024);
  };

  ScratchDir scratch;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::pair<long, std::string>> peaks;
  auto worker = [&](int id) {
    const std::string folder = scratch / std::to_string(id);
    mkdir(folder.c_str(), 0700);
    for (std::size_t i; (i = next++) < files.size();) {
      const std::string& file = files[i];
      const std::size_t dot = file.rfind('.');
      const std::string ext = dot != std::string::npos && file.rfind('/') < dot ? file.substr(dot) : ".bmp";
      const std::string out = folder + "/out" + ext;
      const ChildResult r = RunProgram({SPINDRA_CLI_PATH, "rotate", "--degrees", "90", file, out}, kTimeoutSeconds);
      unlink(out.c_str());
      std::string problem;
      if (r.timedOut)
        problem = "hangs";
      else if (!r.exited)
        problem = "signal " + std::to_string(r.signal);
      else if (Sanitized(r.output))
        problem = "sanitizer report";
      else if (r.status != 0 && !(r.status == kCannotOpen && r.output.find("Cannot open file.") != std::string::npos))
        problem = "exit " + std::to_string(r.status);
      else if (r.maxRssKb > allowedKb(file))
        problem = "peak memory " + std::to_string(r.maxRssKb) + " kB";
      std::lock_guard<std::mutex> lock(mutex);
      peaks.push_back({r.maxRssKb, file});
      if (!problem.empty()) failures.push_back(file + ": " + problem + "\n" + r.output.substr(0, 2000));
    }
  };
  const unsigned count = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned id = 0; id < count; ++id) threads.emplace_back(worker, static_cast<int>(id));
  for (std::thread& t : threads) t.join();

  std::sort(peaks.rbegin(), peaks.rend());
  for (std::size_t i = 0; i < std::min<std::size_t>(5, peaks.size()); ++i)
    std::printf("peak %ld kB  %s\n", peaks[i].first, peaks[i].second.c_str());
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_EQ(peaks.size(), files.size());
}

}  // namespace
