#pragma once
// A system error as a reason the user reads: "permission denied", "read-only file system".

#include <cerrno>
#include <cstring>
#include <string>

inline std::string ErrorText(int error) {
  if (error == EACCES || error == EPERM) return "permission denied";
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}
