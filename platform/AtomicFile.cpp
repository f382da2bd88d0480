#include "platform/AtomicFile.h"
#include "platform/PathParts.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<std::size_t> gWriteLimit{SIZE_MAX};

// The stream's own byte counter for the write-limit test hook.
struct StreamCookie {
  int fd;
  std::size_t limit;
  std::size_t written;
};

ssize_t CookieWrite(void* cookie, const char* buffer, std::size_t size) {
  auto* c = static_cast<StreamCookie*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    std::size_t chunk = size - done;
    if (c->written >= c->limit) {
      errno = ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (chunk > c->limit - c->written) chunk = c->limit - c->written;
    const ssize_t n = ::write(c->fd, buffer + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(n);
    c->written += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t CookieRead(void* cookie, char* buffer, std::size_t size) {
  auto* c = static_cast<StreamCookie*>(cookie);
  for (;;) {
    const ssize_t n = ::read(c->fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int CookieSeek(void* cookie, off64_t* position, int whence) {
  auto* c = static_cast<StreamCookie*>(cookie);
  const off_t result = ::lseek(c->fd, static_cast<off_t>(*position), whence);
  if (result < 0) return -1;
  *position = result;
  return 0;
}

int CookieClose(void* cookie) {
  auto* c = static_cast<StreamCookie*>(cookie);
  const int result = ::close(c->fd);
  delete c;
  return result;
}

// Follows symbolic links from `path` to the file they finally name (which need not exist).
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return path;
    std::string link(buffer, static_cast<std::size_t>(n));
    if (link[0] == '/')
      path = link;
    else
      path = DirectoryOf(path) + "/" + link;
  }
  return path;
}

// The target's name as the start of the temporary name ("." + stem + ".XXXXXX"), cut so that
// the whole stays within the folder's name limit: a target whose name is already as long as
// the limit allows must still be saved.
std::string TempStem(const std::string& path) {
  constexpr std::size_t kAdded = 8;  // the leading '.' and ".XXXXXX"
  long limit = pathconf(DirectoryOf(path).c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  std::string stem = BaseNameOf(path);
  const std::size_t room = static_cast<std::size_t>(limit) > kAdded ? static_cast<std::size_t>(limit) - kAdded : 1;
  if (stem.size() > room) stem.resize(room);
  return stem;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

void AtomicFile::SetWriteLimitForTesting(std::size_t bytes) { gWriteLimit = bytes; }

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
  if (!committed_) Discard();
}

bool AtomicFile::Open() {
  if (target_.empty() || stream_ != nullptr || !tempPath_.empty()) return false;
  finalPath_ = FollowLinks(target_);
  struct stat st;
  if (stat(finalPath_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;

  std::string pattern = DirectoryOf(finalPath_) + "/." + TempStem(finalPath_) + ".XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  tempPath_ = pattern;

  // The new file gets the old one's permission bits, or the usual ones for a new file.
  mode_t mode = 0666 & ~CurrentUmask();
  if (stat(finalPath_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner or root may hand a file over; the bits below still apply.
    }
  }
  if (fchmod(fd, mode) != 0) {
    ::close(fd);
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }

  auto* cookie = new StreamCookie{fd, gWriteLimit.load(), 0};
  cookie_io_functions_t io{CookieRead, CookieWrite, CookieSeek, CookieClose};
  stream_ = fopencookie(cookie, "w+", io);
  if (stream_ == nullptr) {
    delete cookie;
    ::close(fd);
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  return true;
}

bool AtomicFile::ReleaseStream() {
  if (stream_ == nullptr) return !failed_;
  const bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!ok || !closed) failed_ = true;
  return !failed_;
}

bool AtomicFile::Commit() {
  if (tempPath_.empty() || committed_) return false;
  bool ok = ReleaseStream();
  if (ok) {
    // Sync through a fresh descriptor: some writers wrote the temporary file themselves.
    const int fd = ::open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
  }
  if (ok) ok = std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
  if (!ok) {
    Discard();
    return false;
  }
  committed_ = true;
  tempPath_.clear();
  // Make the rename itself durable.
  const int dir = ::open(DirectoryOf(finalPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

void AtomicFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}
