#pragma once
// Where the bytes of a save go. The real writer is the temporary file itself; tests put a
// writer in its place that fails on purpose (after some bytes, at flush, at sync, at close)
// to show that no failure ever reaches the target.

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
