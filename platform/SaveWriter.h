#pragma once
// Where the bytes of a save go. The real writer is the temporary file itself; tests put a
// writer in its place that fails on purpose (after some bytes, at flush, at sync, at close)
// to show that no failure ever reaches the target.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

class SaveWriter {
 public:
  virtual ~SaveWriter() = default;

  // The buffered stream the codecs write into; it can also seek and read back what was
  // written (TIFF does). Null when it cannot be made. The writer keeps it.
  virtual std::FILE* Stream() = 0;
  // Pushes every buffered byte out and closes the stream; false when any byte was refused
  // now or before.
  [[nodiscard]] virtual bool Flush() = 0;
  // Makes the bytes durable.
  [[nodiscard]] virtual bool Sync() = 0;
  // Closes the writer's descriptor, where a file system may report a deferred write error.
  [[nodiscard]] virtual bool Close() = 0;
  // The system's error number of the first write, flush, sync or close that failed (ENOSPC on a
  // full disk); 0 while none has. The codecs see only that a write failed; this says why.
  virtual int SystemError() const = 0;
};

// The plain file writer on `fd` (open for reading and writing), which it owns.
std::unique_ptr<SaveWriter> MakeFileWriter(int fd);

// The writer each save makes for its temporary file's descriptor (a descriptor it owns).
using SaveWriterFactory = std::function<std::unique_ptr<SaveWriter>(int fd)>;
// Tests only: saves opened from now on use `factory`; an empty one restores the plain writer.
void SetSaveWriterFactoryForTesting(SaveWriterFactory factory);
// The writer a save opened now gets for `fd`.
std::unique_ptr<SaveWriter> MakeSaveWriter(int fd);

// Asks the kernel to start writing bytes [from, end) of `fd` to disk now, without waiting for
// them, so that the sync that ends a large save finds little left to write. Nothing is
// promised: where the file system cannot, the sync does it all, as before.
void StartWriteBack(int fd, std::uint64_t from, std::uint64_t end);

// Which bytes of a file being written to hand to StartWriteBack: after every kBytes written,
// the span they were written in (wherever the writes went, forwards or backwards).
class WriteBackSpan {
 public:
  static constexpr std::uint64_t kBytes = std::uint64_t{32} << 20;
  struct Span {
    std::uint64_t from = 0, end = 0;  // empty (from == end) while too little was written
  };
  // Notes `size` bytes written at `offset`; the span to start writing out, once due.
  Span Wrote(std::uint64_t offset, std::uint64_t size);

 private:
  std::uint64_t from_ = 0, end_ = 0, pending_ = 0;
};
