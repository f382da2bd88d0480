// The process the signal tests stop in the middle of a save: it saves a noise picture as a
// BMP through the real atomic file, and once `bytes` bytes have reached the temporary file it
// says so through the pipe `report` and waits for its signal. No moment is left to timing.
//
//   spindra-save-child TARGET REPORT-FD BYTES

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "formats/Bmp.h"
#include "platform/SaveWriter.h"
#include "platform/SignalCleanup.h"

namespace {

// The plain writer, with a stream that counts what goes through it.
class ReportingWriter final : public SaveWriter {
 public:
  ReportingWriter(int fd, std::size_t bytes, int report) : inner_(MakeFileWriter(fd)), bytes_(bytes), report_(report) {}
  ~ReportingWriter() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  ReportingWriter(const ReportingWriter&) = delete;
  ReportingWriter& operator=(const ReportingWriter&) = delete;

  std::FILE* Stream() override {
    if (stream_ == nullptr && inner_->Stream() != nullptr)
      stream_ = fopencookie(this, "w", {.read = nullptr, .write = Write, .seek = nullptr, .close = nullptr});
    return stream_;
  }
  bool Flush() override {
    const bool ok = stream_ != nullptr && std::fclose(stream_) == 0;
    stream_ = nullptr;
    return inner_->Flush() && ok;
  }
  bool Sync() override { return inner_->Sync(); }
  bool Close() override { return inner_->Close(); }
  int SystemError() const override { return inner_->SystemError(); }

 private:
  static ssize_t Write(void* cookie, const char* buffer, std::size_t size) {
    auto* self = static_cast<ReportingWriter*>(cookie);
    std::FILE* out = self->inner_->Stream();
    const std::size_t room = self->bytes_ > self->written_ ? self->bytes_ - self->written_ : 0;
    const std::size_t first = size < room ? size : room;
    if (std::fwrite(buffer, 1, first, out) != first) return -1;
    self->written_ += first;
    if (self->written_ == self->bytes_ && !self->reported_) {
      self->reported_ = true;
      // The bytes are in the file before the test is told.
      if (std::fflush(out) != 0) return -1;
      const char done = 'w';
      if (::write(self->report_, &done, 1) != 1) return -1;
      for (;;) pause();
    }
    if (std::fwrite(buffer + first, 1, size - first, out) != size - first) return -1;
    self->written_ += size - first;
    return static_cast<ssize_t>(size);
  }

  std::unique_ptr<SaveWriter> inner_;
  std::FILE* stream_ = nullptr;
  std::size_t bytes_;
  std::size_t written_ = 0;
  bool reported_ = false;
  int report_;
};

BitmapPtr Noise(std::int32_t width, std::int32_t height) {
  BitmapPtr bitmap = CreateBitmap(width, height, 24);
  if (!bitmap) return nullptr;
  std::mt19937 random(21);
  for (std::size_t i = 0; i < bitmap->pixels.size(); ++i) bitmap->pixels.data()[i] = static_cast<std::uint8_t>(random());
  return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  const std::string target = argv[1];
  const int report = std::atoi(argv[2]);
  const std::size_t bytes = std::strtoull(argv[3], nullptr, 10);
  InstallSignalCleanup();
  SetSaveWriterFactoryForTesting([=](int fd) { return std::make_unique<ReportingWriter>(fd, bytes, report); });
  BitmapPtr picture = Noise(1200, 1000);
  if (!picture) return 2;
  return SaveBitmap(SaveBmp, target, *picture, {}) ? 0 : 1;
}
