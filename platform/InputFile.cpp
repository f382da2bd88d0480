#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Diagnostics.h"
#include "platform/ErrorText.h"
#include "platform/PictureLimit.h"

namespace {

// `path` opened for reading without waiting for a FIFO's writer or a device; -1 with the
// reason recorded unless it is a regular file. The descriptor blocks again as usual.
int OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    SetFailureReason(ErrorText(error));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetFailureReason(S_ISDIR(st.st_mode) ? "a folder, not a picture" : "not a regular file");
    ::close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FilePtr OpenForReading(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  FilePtr file(::fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

bool IsReadableRegularFile(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  FilePtr file = OpenForReading(path);
  return file ? ReadFileBytes(file.get()) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> ReadFileBytes(std::FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return {};
  // No file the readers accept holds more than a few bytes a pixel of the largest picture.
  if (static_cast<std::uint64_t>(info.st_size) > MaxPicturePixels() * 8 + (std::uint64_t{64} << 20)) return {};
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return {};
  }
  // A file that shrank meanwhile gives what it still holds; one that grew, what it held.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  if (std::ferror(file) != 0) return {};
  return bytes;
}
