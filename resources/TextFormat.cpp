/*
 * Fills printf-style texts from typed arguments without calling printf, so the process locale has
 * no say in the result. FormatResText copies the text up to each '%', then tries "%%", a numbered
 * directive and the in-order ones, in that turn. Whatever fits none of them, or lacks an argument
 * of its type, is copied as it stands.
 */
#include "resources/TextFormat.h"

#include <charconv>
#include <system_error>

std::string FormatTwoDecimals(double value) {
  // to_chars is locale-independent and, with a precision, prints exactly as "%.2f" does in the
  // C locale. The largest double needs 309 integer digits, a sign and ".00".
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  // to_chars writes no terminating zero, so the string ends at result.ptr. At most 313 characters
  // are needed, so 400 leave room.
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

std::string FormatResText(std::string_view format, std::span<const ResTextArg> args) {
  std::string text;
  text.reserve(format.size() + 32);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      text.append(format.substr(i));
      break;
    }
    text.append(format.substr(i, percent - i));
    const std::string_view rest = format.substr(percent);
    if (rest.starts_with("%%")) {
      text += '%';
      i = percent + 2;
      continue;
    }
    std::size_t length = 0;
    bool filled = false;
    // "%2$d": the second argument, for a language that names things in another order.
    if (rest.size() > 3 && rest[1] >= '1' && rest[1] <= '9' && rest[2] == '$') {
      // '1' is index 0, so "%2$d" takes args[1]. Numbered directives do not move `next`: "%2$s %s"
      // with "a" and "b" gives "b a".
      const std::size_t index = static_cast<std::size_t>(rest[1] - '1');
      if (index < args.size()) {
        const std::string_view directive = rest.substr(3);
        const ResTextArg& arg = args.begin()[index];
        if (directive.starts_with("d") && std::holds_alternative<int>(arg)) {
          text += std::to_string(std::get<int>(arg));
          i = percent + 4;
          continue;
        }
        if (directive.starts_with("s") && std::holds_alternative<std::string>(arg)) {
          text += std::get<std::string>(arg);
          i = percent + 4;
          continue;
        }
      }
    }
    if (rest.starts_with("%.2lf")) {
      length = 5;
      if (next != args.end() && std::holds_alternative<double>(*next)) {
        text += FormatTwoDecimals(std::get<double>(*next++));
        filled = true;
      }
    } else if (rest.starts_with("%d")) {
      length = 2;
      if (next != args.end() && std::holds_alternative<int>(*next)) {
        text += std::to_string(std::get<int>(*next++));
        filled = true;
      }
    } else if (rest.starts_with("%s")) {
      length = 2;
      if (next != args.end() && std::holds_alternative<std::string>(*next)) {
        text += std::get<std::string>(*next++);
        filled = true;
      }
    } else {
      // Only the '%' is copied; the characters after it follow as plain text in the next round. An
      // unfilled "%2$d" comes out whole this way.
      length = 1;
    }
    // An argument of the wrong type is not used up: "%d %s" with only "a" gives "%d a".
    if (!filled) text.append(rest.substr(0, length));
    // `i` moves through `format` alone, so a '%' inside an inserted file name is not read as a
    // directive.
    i = percent + length;
  }
  return text;
}
