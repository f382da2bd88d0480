#pragma once
// A file opened for reading, closed whichever way the reader returns.

#include <cstdio>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// `path` opened "rb"; null when it cannot be opened or is not a regular file (a FIFO, a
// device or a folder would block a reader or never end).
FilePtr OpenForReading(const std::string& path);

// True when `path` is a regular file this process may open for reading; else false with the
// reason recorded ("not a regular file", "permission denied", ...). Never blocks, not even on
// a FIFO. Every open of a picture asks it first, whichever reader then reads the file.
[[nodiscard]] bool IsReadableRegularFile(const std::string& path);

// The whole of a regular file from its start, read once; empty when it cannot be read, is
// empty, or is far larger than any picture file the readers would take (a few bytes a pixel of
// the largest picture, platform/PictureLimit.h).
std::vector<std::uint8_t> ReadFileBytes(std::FILE* file);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
