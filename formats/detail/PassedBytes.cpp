#include "formats/detail/PassedBytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

PassedBytes::PassedBytes(std::span<std::uint8_t> bytes, std::FILE* stream)
    : bytes_(stream != nullptr ? bytes : std::span<std::uint8_t>{}), stream_(stream) {}

void PassedBytes::Pass(std::uint64_t offset, std::uint64_t size) {
  if (offset >= bytes_.size()) return;
  size = std::min<std::uint64_t>(size, bytes_.size() - offset);
  static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // Addresses, not offsets, fall on pages.
  const auto base = reinterpret_cast<std::uintptr_t>(bytes_.data());
  const std::lock_guard<std::mutex> lock(mutex_);
  // A run that goes on where the last one ended also frees the page the two share.
  if (offset != runEnd_) {
    runStart_ = offset;
    givenTo_ = 0;
  }
  runEnd_ = offset + size;
  const std::uint64_t first = std::max((base + runStart_ + page - 1) / page * page, givenTo_);
  const std::uint64_t end = (base + runEnd_) / page * page;
  if (end <= first) return;
  try {
    given_.emplace_back(first - base, end - first);
  } catch (const std::bad_alloc&) {
    return;  // kept: what is not recorded could not be read back
  }
  // The pages are the process's own anonymous memory: after this they read as zeros.
  if (madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0) {
    given_.pop_back();
    return;
  }
  givenTo_ = end;
}

bool PassedBytes::Restore() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [offset, size] : given_) {
    for (std::uint64_t done = 0; done < size;) {
      const ssize_t n = pread(fileno(stream_), bytes_.data() + offset + done, size - done,
                              static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::uint64_t>(n);
    }
  }
  given_.clear();
  return true;
}
