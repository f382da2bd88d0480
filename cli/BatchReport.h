#pragma once
// A batch's report: one JSON line per input, appended with a single write as the input ends,
// so that the lines of runs sharing the file never mix and a stopped run's report names
// exactly the inputs that ended.

#include <mutex>
#include <optional>
#include <string>

struct ReportEntry {
  enum class Status { Written, Skipped, Failed };
  std::string input;
  std::string output;
  Status status = Status::Written;
  std::string reason;             // empty: null
  std::optional<double> degrees;  // the angle turned
  double seconds = 0;
};

// {"input": ..., "output": ..., "status": ..., "reason": ..., "degrees": ..., "seconds": ...}
// and a newline; names and reasons as the messages print them (SafeText), as JSON strings.
std::string ReportLine(const ReportEntry& entry);

class BatchReport {
 public:
  BatchReport() = default;
  ~BatchReport();
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // Opens `path` for appending, creating it; the reason line when it cannot, else empty.
  std::string Open(const std::string& path);
  // Appends the entry's line; does nothing when no report was opened.
  void Add(const ReportEntry& entry);
  // The reason line of the first line that could not be written; empty when all were.
  std::string Problem();

 private:
  int fd_ = -1;
  std::string path_;
  std::mutex mutex_;  // guards problem_
  std::string problem_;
};
