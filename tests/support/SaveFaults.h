#pragma once
// A save writer that fails on purpose, put in the plain writer's place for the saves a test
// makes: every byte after the first `bytes` is refused (as on a full disk), or the flush, the
// sync or the close fails. Whatever the fault, the target must stay as it was.

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/SaveWriter.h"

struct SaveFault {
  std::size_t bytes = SIZE_MAX;  // bytes taken before every further one is refused
  bool flush = false;
  bool sync = false;
  bool close = false;
};

class FaultyWriter final : public SaveWriter {
 public:
  FaultyWriter(int fd, SaveFault fault) : inner_(MakeFileWriter(fd)), fault_(fault) {}
  ~FaultyWriter() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  FaultyWriter(const FaultyWriter&) = delete;
  FaultyWriter& operator=(const FaultyWriter&) = delete;

  // With a byte limit the codec writes into a memory stream of exactly that size, which
  // refuses the first byte beyond it as a full disk does; what it took goes on at Flush().
  std::FILE* Stream() override {
    if (fault_.bytes == SIZE_MAX) return inner_->Stream();
    if (stream_ == nullptr) {
      if (fault_.bytes == 0) {
        stream_ = std::fopen("/dev/full", "w+");
      } else {
        memory_.assign(fault_.bytes, 0);
        // Text mode: seeking to the end goes to the last byte written, not the buffer's end.
        stream_ = fmemopen(memory_.data(), memory_.size(), "w+");
      }
    }
    return stream_;
  }

  bool Flush() override {
    bool ok = true;
    if (stream_ != nullptr) {
      ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
      if (!ok) refused_ = true;
      const long end = std::fseek(stream_, 0, SEEK_END) == 0 ? std::ftell(stream_) : -1;
      ok = std::fclose(stream_) == 0 && ok && end >= 0;
      stream_ = nullptr;
      std::FILE* out = inner_->Stream();
      if (ok && end > 0) ok = out != nullptr && std::fwrite(memory_.data(), 1, static_cast<std::size_t>(end), out) == static_cast<std::size_t>(end);
    }
    ok = inner_->Flush() && ok;
    return Fails(fault_.flush) && ok;
  }
  bool Sync() override { return inner_->Sync() && Fails(fault_.sync); }
  bool Close() override { return inner_->Close() && Fails(fault_.close); }
  // A byte refused is a full disk; a failing flush, sync or close an I/O error.
  int SystemError() const override {
    if (stream_ != nullptr && std::ferror(stream_) != 0) return ENOSPC;
    if (refused_) return ENOSPC;
    return injected_ ? EIO : inner_->SystemError();
  }

 private:
  bool Fails(bool fault) {
    if (fault) injected_ = true;
    return !fault;
  }

  std::unique_ptr<SaveWriter> inner_;
  SaveFault fault_;
  std::FILE* stream_ = nullptr;
  std::vector<char> memory_;
  bool refused_ = false;
  bool injected_ = false;
};

// Saves opened from now on meet `fault`; a fault-free one restores the plain writer.
inline void SetSaveFaultForTesting(SaveFault fault) {
  const bool none = fault.bytes == SIZE_MAX && !fault.flush && !fault.sync && !fault.close;
  if (none) {
    SetSaveWriterFactoryForTesting({});
    return;
  }
  SetSaveWriterFactoryForTesting([fault](int fd) { return std::make_unique<FaultyWriter>(fd, fault); });
}

// Every save fails once more than `bytes` bytes were written; SIZE_MAX switches that off.
inline void SetWriteLimitForTesting(std::size_t bytes) {
  SaveFault fault;
  fault.bytes = bytes;
  SetSaveFaultForTesting(fault);
}

// The fault for the saves of one scope.
class ScopedSaveFault {
 public:
  explicit ScopedSaveFault(SaveFault fault) { SetSaveFaultForTesting(fault); }
  ~ScopedSaveFault() { SetSaveFaultForTesting({}); }
  ScopedSaveFault(const ScopedSaveFault&) = delete;
  ScopedSaveFault& operator=(const ScopedSaveFault&) = delete;
};
