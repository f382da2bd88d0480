#pragma once
// Reads back the lines of a batch's --report, strictly: the keys in their order, strings with
// no escapes but \\ and \", numbers as JSON writes them.

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ReportLineFields {
  std::string input, output, status;
  std::optional<std::string> reason;
  std::optional<std::string> degrees;  // as written
  std::string seconds;
};

namespace report_lines {

inline bool Take(std::string_view& text, std::string_view literal) {
  if (text.substr(0, literal.size()) != literal) return false;
  text.remove_prefix(literal.size());
  return true;
}

inline std::optional<std::string> TakeString(std::string_view& text) {
  if (!Take(text, "\"")) return std::nullopt;
  std::string value;
  while (!text.empty() && text.front() != '"') {
    char c = text.front();
    text.remove_prefix(1);
    if (c == '\\') {
      if (text.empty() || (text.front() != '\\' && text.front() != '"')) return std::nullopt;
      c = text.front();
      text.remove_prefix(1);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      return std::nullopt;
    }
    value += c;
  }
  if (!Take(text, "\"")) return std::nullopt;
  return value;
}

inline std::optional<std::string> TakeNumber(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '-' || text[n] == '.' ||
                             text[n] == 'e' || text[n] == '+'))
    ++n;
  if (n == 0) return std::nullopt;
  std::string value(text.substr(0, n));
  text.remove_prefix(n);
  return value;
}

// null, or what `take` reads; the outer nullopt when neither is there.
template <typename Taker>
std::optional<std::optional<std::string>> TakeNullable(std::string_view& text, Taker take) {
  if (Take(text, "null")) return std::optional<std::string>();
  std::optional<std::string> value = take(text);
  if (!value) return std::nullopt;
  return std::optional<std::string>(std::move(*value));
}

}  // namespace report_lines

// The fields of one line (without its newline); nullopt when it is not a well-formed line.
inline std::optional<ReportLineFields> ParseReportLine(std::string_view text) {
  using namespace report_lines;
  ReportLineFields fields;
  std::optional<std::string> input, output, status, seconds;
  std::optional<std::optional<std::string>> reason, degrees;
  if (!Take(text, "{\"input\": ") || !(input = TakeString(text)) || !Take(text, ", \"output\": ") ||
      !(output = TakeString(text)) || !Take(text, ", \"status\": ") || !(status = TakeString(text)) ||
      !Take(text, ", \"reason\": ") || !(reason = TakeNullable(text, TakeString)) || !Take(text, ", \"degrees\": ") ||
      !(degrees = TakeNullable(text, TakeNumber)) || !Take(text, ", \"seconds\": ") ||
      !(seconds = TakeNumber(text)) || !Take(text, "}") || !text.empty())
    return std::nullopt;
  if (*status != "written" && *status != "skipped" && *status != "failed") return std::nullopt;
  return ReportLineFields{*input, *output, *status, *reason, *degrees, *seconds};
}

// Every line of a report; a line that is not well formed fails the whole read.
inline std::optional<std::vector<ReportLineFields>> ParseReport(const std::string& text) {
  std::vector<ReportLineFields> lines;
  if (!text.empty() && text.back() != '\n') return std::nullopt;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::optional<ReportLineFields> line = ParseReportLine(std::string_view(text).substr(start, end - start));
    if (!line) return std::nullopt;
    lines.push_back(std::move(*line));
    start = end + 1;
  }
  return lines;
}
