/*
 * Turns a list of input names into a vector and picks one shard's share of the inputs. The text
 * goes from ReadInputList, which takes in the whole file or standard input, to SplitInputList,
 * which cuts it at the separator. ShardPositions works from a bare count, so it can be used on any
 * sequence of inputs. A list that cannot be used comes back as nullopt with the reason in
 * `*error`.
 */
#include "cli/BatchList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/Console.h"
#include "platform/ErrorText.h"

namespace {

// Everything `fd` gives until its end; false with errno set on a read error.
bool ReadAll(int fd, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ListName(const std::string& file) { return file == "-" ? "standard input" : Quoted(file); }

}  // namespace

std::optional<std::string> ReadInputList(const std::string& file, std::string* error) {
  const int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  const bool read = fd >= 0 && ReadAll(fd, text);
  // Saved before close and the building of the message, either of which may change errno.
  const int readError = errno;
  if (fd >= 0 && fd != STDIN_FILENO) close(fd);
  if (!read) {
    *error = "the list " + ListName(file) + " cannot be read: " + SystemErrorText(readError);
    return std::nullopt;
  }
  return text;
}

std::optional<std::vector<std::string>> SplitInputList(const std::string& text, char separator, std::string* error) {
  if (separator != '\0' && text.find('\0') != std::string::npos) {
    *error = "the list holds a NUL byte: give --null for a list of NUL-ended names";
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    // For "a\n\nb" start goes 0, 2, 3: the piece at 2 is empty and is dropped.
    start = end + 1;
  }
  return names;
}

std::vector<std::size_t> ShardPositions(std::size_t count, const std::optional<Shard>& shard) {
  const std::size_t first = shard ? static_cast<std::size_t>(shard->index) : 0;
  const std::size_t step = shard ? static_cast<std::size_t>(shard->count) : 1;
  std::vector<std::size_t> positions;
  // Eight inputs and shard 1/3 give 1, 4, 7; a first position at or past count gives none.
  for (std::size_t i = first; i < count; i += step) positions.push_back(i);
  return positions;
}
