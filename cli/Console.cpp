#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "cli/SafeText.h"

namespace {

// The columns of the terminal, or a common width when it does not say.
std::size_t TerminalWidth(std::FILE* stream) {
  winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence, so that the
// progress line never wraps (a byte is at most one column).
std::string FitWidth(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Reasons recorded as a phrase whose subject is the file ("is a CMYK JPEG, ...") rather
// than as a bare cause ("permission denied").
bool IsPredicate(const std::string& reason) {
  for (const char* verb : {"is ", "has ", "needs ", "cannot ", "was "}) {
    if (StartsWith(reason, verb)) return true;
  }
  return false;
}

}  // namespace

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Console::Console(std::FILE* stream) : stream_(stream), terminal_(isatty(fileno(stream)) == 1) {}

void Console::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", stream_);
  progressShown_ = false;
}

void Console::WriteLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ClearProgress();
  for (const std::string& line : lines) {
    const std::string safe = SafeText(line) + "\n";
    std::fwrite(safe.data(), 1, safe.size(), stream_);
  }
  std::fflush(stream_);
}

void Console::ShowProgress(std::size_t done, std::size_t total, const std::string& name) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + SafeText(name);
  std::fputs("\r\033[K", stream_);
  std::fputs(FitWidth(line, TerminalWidth(stream_) - 1).c_str(), stream_);
  std::fflush(stream_);
  progressShown_ = true;
}

void Console::EndProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearProgress();
  std::fflush(stream_);
}

JobReport::JobReport(Console& console, std::string input, bool batch)
    : console_(console), input_(std::move(input)), batch_(batch) {}

void JobReport::Add(std::string line) {
  if (batch_) {
    lines_.push_back(std::move(line));
  } else {
    console_.WriteLines({line});
  }
}

void JobReport::Message(const std::string& text) { Add(text); }

void JobReport::Reason(const std::string& text) {
  // Scripts find a batch's reasons by the input's name at the start of the line.
  if (batch_ && !StartsWith(text, Quoted(input_) + " ") && !StartsWith(text, Quoted(input_) + ":")) {
    reasons_.push_back(Quoted(input_) + ": " + text);
  } else {
    reasons_.push_back(text);
  }
  Add("spindra-cli: " + reasons_.back());
}

void JobReport::RecordedReason(const std::string& subject, const std::string& reason) {
  if (StartsWith(reason, "'")) {
    Reason(reason);
  } else {
    Reason(Quoted(subject) + (IsPredicate(reason) ? " " : ": ") + reason);
  }
}

void JobReport::Notes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) Add("spindra-cli: " + Quoted(input_) + ": " + note);
}

void JobReport::Stage(const std::string& text) { Add(batch_ ? input_ + ": " + text : text); }

void JobReport::Warning(const std::string& text) { Add("spindra-cli: warning: " + text); }

void JobReport::Turned(double radians) { turned_ = radians; }

void JobReport::Flush() {
  console_.WriteLines(lines_);
  lines_.clear();
}
