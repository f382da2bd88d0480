#include "platform/PictureLimit.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/Bitmap.h"

namespace {

constexpr std::uint64_t kBytesPerPicturePixel = 16;

std::atomic<std::uint64_t> gTestLimit{0};

// The memory.max of this process's cgroup (v2), or 0 when there is none or it says "max".
std::uint64_t CgroupMemoryLimit() {
  std::FILE* f = std::fopen("/sys/fs/cgroup/memory.max", "r");
  if (f == nullptr) return 0;
  char text[32] = {};
  const bool read = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  if (!read || text[0] < '0' || text[0] > '9') return 0;
  return std::strtoull(text, nullptr, 10);
}

std::uint64_t MachineMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  std::uint64_t bytes = pages > 0 && pageSize > 0
                            ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                            : 0;
  const std::uint64_t cgroup = CgroupMemoryLimit();
  if (cgroup != 0 && (bytes == 0 || cgroup < bytes)) bytes = cgroup;
  return bytes;
}

std::uint64_t ComputeLimit() {
  return std::clamp(MachineMemory() / kBytesPerPicturePixel, kMinPictureLimitPixels, kMaxBitmapPixels);
}

}  // namespace

std::uint64_t MaxPicturePixels() {
  const std::uint64_t test = gTestLimit.load(std::memory_order_relaxed);
  if (test != 0) return test;
  static const std::uint64_t limit = ComputeLimit();
  return limit;
}

bool PictureFits(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  const std::uint64_t limit = MaxPicturePixels();
  return w <= limit && h <= limit / w;
}

void SetMaxPicturePixelsForTesting(std::uint64_t pixels) { gTestLimit.store(pixels, std::memory_order_relaxed); }
