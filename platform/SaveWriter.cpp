/*
 * Carries a save's bytes to a descriptor through a stdio stream, unless a test factory supplies
 * another writer. The calls belong in the order Stream, Flush, Sync, Close, since fsync covers
 * only what has already left the stream's buffer. A failure in Stream or Flush stays in failed_
 * and makes the later steps return false too.
 */
#include "platform/SaveWriter.h"

#include <unistd.h>

#include <mutex>

namespace {

class FileWriter final : public SaveWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  ~FileWriter() override {
    if (stream_ != nullptr) std::fclose(stream_);
    if (fd_ >= 0) ::close(fd_);
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  std::FILE* Stream() override {
    if (stream_ == nullptr && !failed_ && fd_ >= 0) {
      // The stream gets its own descriptor, so that closing it leaves ours for the sync.
      const int copy = ::dup(fd_);
      // With fdopen, "w+b" does not truncate the file.
      if (copy >= 0) stream_ = ::fdopen(copy, "w+b");
      if (stream_ == nullptr) {
        if (copy >= 0) ::close(copy);
        failed_ = true;
      }
    }
    return stream_;
  }

  bool Flush() override {
    if (stream_ != nullptr) {
      const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
      // Closed even when the flush failed, so the stream is not leaked.
      const bool closed = std::fclose(stream_) == 0;
      stream_ = nullptr;
      if (!written || !closed) failed_ = true;
    }
    return !failed_;
  }

  bool Sync() override { return !failed_ && fd_ >= 0 && ::fsync(fd_) == 0; }

  bool Close() override {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    // Cleared even after a failed close, so the destructor cannot close a number that has since
    // been reused.
    fd_ = -1;
    return closed && !failed_;
  }

 private:
  int fd_;
  std::FILE* stream_ = nullptr;
  bool failed_ = false;
};

std::mutex factoryLock;
SaveWriterFactory factory;

}  // namespace

std::unique_ptr<SaveWriter> MakeFileWriter(int fd) { return std::make_unique<FileWriter>(fd); }

void SetSaveWriterFactoryForTesting(SaveWriterFactory replacement) {
  std::lock_guard<std::mutex> lock(factoryLock);
  factory = std::move(replacement);
}

std::unique_ptr<SaveWriter> MakeSaveWriter(int fd) {
  SaveWriterFactory current;
  {
    std::lock_guard<std::mutex> lock(factoryLock);
    // Copied so that the factory runs outside the lock.
    current = factory;
  }
  return current ? current(fd) : MakeFileWriter(fd);
}
