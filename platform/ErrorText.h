#pragma once
// A system error as a reason the user reads: "permission denied", "read-only file system".

#include <cerrno>
#include <string>
#include <system_error>

// The system's own text for an error number ("No such file or directory"); unlike strerror,
// safe beside other threads (a batch saves side by side).
inline std::string SystemErrorText(int error) { return std::generic_category().message(error); }

inline std::string ErrorText(int error) {
  if (error == EACCES || error == EPERM) return "permission denied";
  std::string text = SystemErrorText(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}
