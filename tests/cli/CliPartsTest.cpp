// The parts of spindra-cli below its command line: safe text, how reason lines are worded,
// and how a batch shares its threads.

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/SafeText.h"

namespace {

TEST(SafeTextTest, EscapesControlsC1BidiControlsAndInvalidUtf8Only) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"photo 1.png", "photo 1.png"},
      {"a\nb", "a\\nb"},
      {"a\tb", "a\\tb"},
      {"a\\b", "a\\\\b"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\r\x7f\x01", "\\x0d\\x7f\\x01"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7"},
      {"\xc2\x80 \xc2\x9b \xc2\x9f", "\\xc2\\x80 \\xc2\\x9b \\xc2\\x9f"},  // C1 controls
      {"\xc2\xa0", "\xc2\xa0"},                                            // U+00A0 is printable
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xe6\x97", "\\xe6\\x97"},                // cut short
      {"\xe6\x97x", "\\xe6\\x97x"},
      {"\xc0\xaf", "\\xc0\\xaf"},                // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},       // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\x80z", "\\x80z"},                       // a lone continuation byte
      // Bidirectional controls: an override that would show "gpj.exe" as "exe.jpg", and the
      // first and last of both ranges; their neighbours print as they are.
      {"photo\xe2\x80\xaegpj.exe", "photo\\u{202e}gpj.exe"},
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\u{202a}\\u{2066}\\u{2069}"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeText(c.in), c.out) << c.out;
}

// What a JobReport writes, line by line.
std::vector<std::string> Written(bool batch, void (*fill)(JobReport&)) {
  std::FILE* stream = std::tmpfile();
  {
    // The inner block ends the report's and the console's lives before the stream is read back, so
    // anything they still write on the way out is collected too.
    Console console(stream);
    JobReport report(console, "in\n.jpg", batch);
    fill(report);
    report.Flush();
  }
  std::rewind(stream);
  std::vector<std::string> lines;
  // fgets keeps the newline, which is why the expected lines end in one; a line of 512 characters
  // or more would come back as several entries.
  char line[512];
  while (std::fgets(line, sizeof line, stream) != nullptr) lines.emplace_back(line);
  std::fclose(stream);
  return lines;
}

// Three wordings are covered. A reason that starts with "is" follows the quoted name directly, one
// that already starts with the quoted name does not get it twice, and the others are set off by a
// colon.
TEST(JobReportTest, RecordedReasonsAndNotesNameTheirFile) {
  // The lambda captures nothing, so it converts to the plain function pointer that Written takes.
  auto fill = [](JobReport& r) {
    r.RecordedReason("in\n.jpg", "is a CMYK JPEG, which is not supported");
    r.RecordedReason("out.png", "permission denied");
    r.RecordedReason("out.png", "'out.png' has 2 hard links; save under another name");
    r.Notes({"damaged metadata left out"});
    r.Stage("read: 1 ms");
  };
  EXPECT_EQ(Written(false, fill), (std::vector<std::string>{
                                      "spindra-cli: 'in\\n.jpg' is a CMYK JPEG, which is not supported\n",
                                      "spindra-cli: 'out.png': permission denied\n",
                                      "spindra-cli: 'out.png' has 2 hard links; save under another name\n",
                                      "spindra-cli: 'in\\n.jpg': damaged metadata left out\n",
                                      "read: 1 ms\n",
                                  }));
  // In a batch every line but the message starts with the input's name.
  EXPECT_EQ(Written(true, fill), (std::vector<std::string>{
                                     "spindra-cli: 'in\\n.jpg' is a CMYK JPEG, which is not supported\n",
                                     "spindra-cli: 'in\\n.jpg': 'out.png': permission denied\n",
                                     "spindra-cli: 'in\\n.jpg': 'out.png' has 2 hard links; save under another name\n",
                                     "spindra-cli: 'in\\n.jpg': damaged metadata left out\n",
                                     "in\\n.jpg: read: 1 ms\n",
                                 }));
}

TEST(ThreadBudgetTest, WorkersShareTheThreadsAndNeverExceedThem) {
  struct Case {
    int threads;
    std::size_t jobs;
    std::vector<int> shares;
    std::size_t spares;  // only when inputs are left over, never more than those
  };
  const Case cases[] = {
      {15, 200, std::vector<int>(15, 1), 4},
      {2, 200, {1, 1}, 1},
      {15, 3, {5, 5, 5}, 0},
      {15, 15, std::vector<int>(15, 1), 0},
      {15, 17, std::vector<int>(15, 1), 2},
      {16, 3, {6, 5, 5}, 0},
      {7, 1, {7}, 0},
      {1, 12, {1}, 1},
      {4, 0, {}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<int> shares = SplitThreadBudget(c.threads, c.jobs);
    EXPECT_EQ(shares, c.shares) << c.threads << " threads, " << c.jobs << " jobs";
    EXPECT_LE(std::accumulate(shares.begin(), shares.end(), 0), c.threads);
    EXPECT_EQ(SpareWorkers(c.threads, c.jobs), c.spares) << c.threads << " threads, " << c.jobs << " jobs";
  }
}

}  // namespace
