#pragma once
// The one writer of spindra-cli's standard error. Every line is made safe to print, lines
// from pictures handled side by side never mix, and on a terminal a progress line is kept
// below them.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Console {
 public:
  // The progress line is shown only when `stream` is a terminal.
  explicit Console(std::FILE* stream);

  // Writes `lines` together, each made safe and ended with a newline.
  void WriteLines(const std::vector<std::string>& lines);
  // "[done/total] name", redrawn in place.
  void ShowProgress(std::size_t done, std::size_t total, const std::string& name);
  // Takes the progress line away, leaving the terminal as it was before.
  void EndProgress();

 private:
  void ClearProgress();

  std::mutex mutex_;
  std::FILE* stream_;
  bool terminal_;
  bool progressShown_ = false;
};

// The lines one picture's work gives: the message of the string table, reason lines, notes,
// the stages of --verbose. Alone they are written as they come; in a batch they are kept
// and written together when the picture is done, each reason, note and stage line naming
// the input first.
class JobReport {
 public:
  JobReport(Console& console, std::string input, bool batch);

  // A message as the window would show it ("Cannot open file.").
  void Message(const std::string& text);
  // "spindra-cli: <text>"; in a batch the text begins with the input's quoted name.
  void Reason(const std::string& text);
  // What a lower layer recorded (a phrase about `subject`, or a sentence of its own), as
  // one reason line.
  void RecordedReason(const std::string& subject, const std::string& reason);
  // "spindra-cli: '<input>': <note>" for each note.
  void Notes(const std::vector<std::string>& notes);
  // A --verbose stage line; in a batch "<input>: <text>".
  void Stage(const std::string& text);
  // "spindra-cli: warning: <text>".
  void Warning(const std::string& text);
  // The angle the picture was turned by, in radians.
  void Turned(double radians);
  // Writes what a batch kept.
  void Flush();

  // What a batch's report says of the picture: the reason lines' texts, the angle.
  const std::vector<std::string>& reasons() const { return reasons_; }
  std::optional<double> turned() const { return turned_; }

 private:
  void Add(std::string line);

  Console& console_;
  std::string input_;
  bool batch_;
  std::vector<std::string> lines_;
  std::vector<std::string> reasons_;
  std::optional<double> turned_;
};

// '<path>' as the messages quote a file.
std::string Quoted(const std::string& path);
