/*
 * Judges a picture's declared size by turning the calling thread's memory allowance into a pixel
 * count and comparing width and height with it. The checks share Fits, and the reporting ones also
 * record the text Refusal builds. A nonzero test limit, shared by all threads, replaces both the
 * memory figure and the bitmap cap.
 */
#include "platform/PictureLimit.h"

#include <algorithm>
#include <atomic>

#include "platform/Bitmap.h"
#include "platform/Diagnostics.h"
#include "platform/MemoryBound.h"
#include "platform/MemoryReservation.h"

namespace {

std::atomic<std::uint64_t> gTestLimit{0};

bool Fits(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  if (width <= 0 || height <= 0) return false;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  // Divides rather than multiplies, since w * h could overflow 64 bits. With a limit of 10 and w =
  // 3, h may be at most 3.
  return w <= limit && h <= limit / w;
}

std::uint64_t BytesPerPixel(int bitsPerSample) {
  return bitsPerSample > 8 ? kBytesPerDeepPicturePixel : kBytesPerPicturePixel;
}

// Why a picture of `what` does not fit: too large for any bitmap, or for this process's memory.
std::string Refusal(const std::string& what, std::int64_t width, std::int64_t height, std::uint64_t limit,
                    std::uint64_t bytesPerPixel) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) return what + " declares an empty picture (" + size + ")";
  // A double, because the product of two 64-bit sizes can overflow an integer. The bitmap cap is
  // tested before memory, as no amount of memory lifts it.
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  if (pixels > static_cast<double>(kMaxBitmapPixels))
    return what + " is " + size + " pixels, more than the " + std::to_string(kMaxBitmapPixels) + " a picture may have";
  const double needs = pixels * static_cast<double>(bytesPerPixel);
  return what + " needs " + FormatGiB(static_cast<std::uint64_t>(needs)) + ", this process may use " +
         FormatGiB(limit * bytesPerPixel);
}

}  // namespace

std::uint64_t MaxPicturePixels(int bitsPerSample) {
  const std::uint64_t cost = BytesPerPixel(bitsPerSample);
  const std::uint64_t test = gTestLimit.load(std::memory_order_relaxed);
  // Scales the limit by 20 / cost without the overflow of multiplying it whole. A limit of 100 at
  // 16 bits gives 2 * 20 + 28 * 20 / 36 = 40 + 15 = 55.
  if (test != 0) return test / cost * kBytesPerPicturePixel + test % cost * kBytesPerPicturePixel / cost;
  return std::min(MemoryAllowance() / cost, kMaxBitmapPixels);
}

bool PictureFits(std::int64_t width, std::int64_t height, int bitsPerSample) {
  return Fits(width, height, MaxPicturePixels(bitsPerSample));
}

bool PictureFitsOrSay(const std::string& what, std::int64_t width, std::int64_t height, int bitsPerSample) {
  // Read once, so that the reason quotes the limit the test used; the allowance can change between
  // calls.
  const std::uint64_t limit = MaxPicturePixels(bitsPerSample);
  if (Fits(width, height, limit)) return true;
  SetFailureReason(Refusal(what, width, height, limit, BytesPerPixel(bitsPerSample)));
  return false;
}

bool PictureFitsInMemory(const std::string& name, std::int64_t width, std::int64_t height, int bitsPerSample) {
  return PictureFitsOrSay("'" + name + "'", width, height, bitsPerSample);
}

bool TurnedPictureFits(std::int64_t width, std::int64_t height, int bitsPerSample) {
  return PictureFitsOrSay("the turned picture", width, height, bitsPerSample);
}

bool SmallPictureFits(std::int64_t width, std::int64_t height, int bitsPerSample) {
  const std::uint64_t test = gTestLimit.load(std::memory_order_relaxed);
  return Fits(width, height, test != 0 ? MaxPicturePixels(bitsPerSample) : kMaxBitmapPixels);
}

void SetMaxPicturePixelsForTesting(std::uint64_t pixels) { gTestLimit.store(pixels, std::memory_order_relaxed); }
