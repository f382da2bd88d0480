/*
 * Puts a stdio stream over a save's file descriptor, so codecs can use FILE calls while the errno
 * of the first failure is kept. The order matters: bytes go into Stream(), Flush() empties and
 * closes it, Sync() makes the file durable and Close() gives up the descriptor. Completed writes
 * also feed a span tracker, which now and then has the kernel start writing to disk early. A mutex
 * guards the replaceable factory that picks the writer for a save.
 */
#include "platform/SaveWriter.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/ComputeSlots.h"

namespace {

// The stream is our own (fopencookie) over the descriptor, so that the error of the write that
// failed is kept: the stream itself keeps only that one did.
class FileWriter final : public SaveWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  ~FileWriter() override {
    // The stream goes first: fclose still sends buffered bytes through Write, which needs the
    // descriptor open.
    if (stream_ != nullptr) std::fclose(stream_);
    if (fd_ >= 0) ::close(fd_);
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  std::FILE* Stream() override {
    if (stream_ == nullptr && !failed_ && fd_ >= 0) {
      stream_ = fopencookie(this, "w+b", {.read = Read, .write = Write, .seek = Seek, .close = nullptr});
      if (stream_ == nullptr) Fail(errno);
    }
    return stream_;
  }

  bool Flush() override {
    if (stream_ != nullptr) {
      const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
      const bool closed = std::fclose(stream_) == 0;
      stream_ = nullptr;
      if (!written || !closed) Fail(EIO);  // the write that failed has said why already
    }
    return !failed_;
  }

  bool Sync() override {
    if (failed_ || fd_ < 0) return false;
    const BlockingIo io;
    if (::fsync(fd_) == 0) return true;
    Fail(errno);
    return false;
  }

  bool Close() override {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    if (!closed) Fail(errno);
    // Given up even when close failed: Linux has released the number by then, and closing it again
    // could hit a file opened since.
    fd_ = -1;
    return closed && !failed_;
  }

  int SystemError() const override { return error_; }

 private:
  void Fail(int error) {
    failed_ = true;
    // Only the first error is kept: after ENOSPC in Write, the EIO from Flush changes nothing.
    if (error_ == 0) error_ = error;
  }

  static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
    auto* self = static_cast<FileWriter*>(cookie);
    const ssize_t n = ::read(self->fd_, buffer, size);
    if (n < 0) self->Fail(errno);
    if (n > 0) self->position_ += static_cast<std::uint64_t>(n);
    return n;
  }

  static ssize_t Write(void* cookie, const char* buffer, std::size_t size) {
    auto* self = static_cast<FileWriter*>(cookie);
    const BlockingIo io;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(self->fd_, buffer + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno and would loop for ever, so it counts as a full disk.
      if (n <= 0) {
        self->Fail(n < 0 ? errno : ENOSPC);
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    const WriteBackSpan::Span due = self->writeBack_.Wrote(self->position_, done);
    self->position_ += done;
    // An empty span must not go through: sync_file_range takes a length of 0 as everything up to
    // the end of the file.
    if (due.end > due.from) StartWriteBack(self->fd_, due.from, due.end);
    return static_cast<ssize_t>(done);
  }

  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* self = static_cast<FileWriter*>(cookie);
    const off64_t at = ::lseek64(self->fd_, *offset, whence);
    if (at < 0) {
      self->Fail(errno);
      return -1;
    }
    *offset = at;
    self->position_ = static_cast<std::uint64_t>(at);
    return 0;
  }

  int fd_;
  std::uint64_t position_ = 0;  // the descriptor's offset: only this writer moves it
  WriteBackSpan writeBack_;
  std::FILE* stream_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

std::mutex factoryLock;
SaveWriterFactory factory;

}  // namespace

void StartWriteBack(int fd, std::uint64_t from, std::uint64_t end) {
  // Only starts the writing; a failure here is no failure of the save, whose sync still
  // writes and checks every byte.
  (void)sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(end - from), SYNC_FILE_RANGE_WRITE);
}

WriteBackSpan::Span WriteBackSpan::Wrote(std::uint64_t offset, std::uint64_t size) {
  if (size == 0) return {};
  if (pending_ == 0) {
    from_ = offset;
    end_ = offset + size;
  } else {
    from_ = std::min(from_, offset);
    end_ = std::max(end_, offset + size);
  }
  pending_ += size;
  // Counts bytes written, not the width of the span: 20 MiB at 0 and then 12 MiB at 100 MiB reach
  // the 32 MiB and give [0, 112 MiB), gap included. With pending_ back at 0, the next write starts
  // a new span.
  if (pending_ < kBytes) return {};
  pending_ = 0;
  return {from_, end_};
}

std::unique_ptr<SaveWriter> MakeFileWriter(int fd) { return std::make_unique<FileWriter>(fd); }

void SetSaveWriterFactoryForTesting(SaveWriterFactory replacement) {
  std::lock_guard<std::mutex> lock(factoryLock);
  factory = std::move(replacement);
}

std::unique_ptr<SaveWriter> MakeSaveWriter(int fd) {
  SaveWriterFactory current;
  {
    std::lock_guard<std::mutex> lock(factoryLock);
    current = factory;
  }
  // Called on a copy and outside the lock, so a factory may take its time or be replaced
  // meanwhile.
  return current ? current(fd) : MakeFileWriter(fd);
}
