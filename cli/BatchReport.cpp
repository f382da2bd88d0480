#include "cli/BatchReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "cli/Console.h"
#include "cli/SafeText.h"
#include "platform/ErrorText.h"

namespace {

// SafeText leaves no control characters, so a backslash and a quote are all JSON escapes.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : SafeText(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Numbers with '.' whatever the locale.
std::string JsonNumber(double value, std::chars_format format, int precision) {
  char text[64];
  const auto [end, failure] = std::to_chars(text, text + sizeof text, value, format, precision);
  return failure == std::errc() ? std::string(text, end) : std::string("null");
}

const char* StatusName(ReportEntry::Status status) {
  switch (status) {
    case ReportEntry::Status::Written:
      return "written";
    case ReportEntry::Status::Skipped:
      return "skipped";
    case ReportEntry::Status::Failed:
      break;
  }
  return "failed";
}

// Writes all of `line`; one write unless the file takes it in parts (a pipe's reader).
bool WriteAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string ReportLine(const ReportEntry& entry) {
  // Ten digits give back the angle as it was typed, not its binary neighbour.
  return "{\"input\": " + JsonString(entry.input) + ", \"output\": " + JsonString(entry.output) +
         ", \"status\": \"" + StatusName(entry.status) + "\", \"reason\": " +
         (entry.reason.empty() ? std::string("null") : JsonString(entry.reason)) + ", \"degrees\": " +
         (entry.degrees ? JsonNumber(*entry.degrees, std::chars_format::general, 10) : std::string("null")) +
         ", \"seconds\": " + JsonNumber(entry.seconds, std::chars_format::fixed, 3) + "}\n";
}

BatchReport::~BatchReport() {
  if (fd_ >= 0) close(fd_);
}

std::string BatchReport::Open(const std::string& path) {
  path_ = path;
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return "the report " + Quoted(path) + " cannot be opened: " + SystemErrorText(errno);
  return {};
}

void BatchReport::Add(const ReportEntry& entry) {
  if (fd_ < 0) return;
  if (WriteAll(fd_, ReportLine(entry))) return;
  const int error = errno;
  std::lock_guard<std::mutex> lock(mutex_);
  if (problem_.empty()) problem_ = "the report " + Quoted(path_) + " could not be written: " + SystemErrorText(error);
}

std::string BatchReport::Problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}
