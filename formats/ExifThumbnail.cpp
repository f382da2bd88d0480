/*
 * Makes a small JPEG of a picture to go into its EXIF block. MakeExifThumbnail works out a size in
 * the picture's proportions, Shrink averages the pixels down to it over a backdrop, and TurboJPEG
 * compresses the result. Shrink goes through the picture once from top to bottom and keeps one
 * converted row and one row of sums beside the small output. An unusable source, a missing row, a
 * failed compression or a lack of memory gives an empty vector.
 */
#include "formats/detail/ExifThumbnail.h"

#include <algorithm>
#include <memory>
#include <new>

#include <turbojpeg.h>

namespace {

// Lets a unique_ptr destroy the TurboJPEG handle on each way out, an exception included.
struct CompressorCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// Each thumbnail pixel is the mean of the picture pixels its area covers, laid over the
// backdrop; rows run top to bottom, B, G, R.
// Empty when a row cannot be had.
std::vector<std::uint8_t> Shrink(RowSource& picture, std::int32_t width, std::int32_t height, ColorRef backdrop) {
  const std::int32_t pictureWidth = picture.Width(), pictureHeight = picture.Height();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(pictureWidth) * 4);
  RowsInOrder rows(picture);
  const bool alpha = picture.Format().HasAlpha();
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 3);
  const unsigned back[3] = {ColorBlue(backdrop), ColorGreen(backdrop), ColorRed(backdrop)};
  for (std::int32_t ty = 0; ty < height; ++ty) {
    // One area ends where the next begins, so no picture row is skipped: 1000 rows shrunk to 160
    // give thumbnail row 3 the rows 18 to 24 and row 4 starts at 25. The product is taken in 64
    // bits because it can pass the 32-bit range.
    const std::int32_t top = static_cast<std::int32_t>(std::int64_t{ty} * pictureHeight / height);
    const std::int32_t bottom =
        std::max(top + 1, static_cast<std::int32_t>(std::int64_t{ty + 1} * pictureHeight / height));
    std::fill(sums.begin(), sums.end(), 0);
    for (std::int32_t y = top; y < bottom; ++y) {
      const std::uint8_t* in = rows.Row(y);
      if (!in) return {};
      ConvertPixelsTo32(in, picture.Format(), static_cast<std::size_t>(pictureWidth), row.data());
      for (std::int32_t tx = 0; tx < width; ++tx) {
        const std::int32_t left = static_cast<std::int32_t>(std::int64_t{tx} * pictureWidth / width);
        const std::int32_t right =
            std::max(left + 1, static_cast<std::int32_t>(std::int64_t{tx + 1} * pictureWidth / width));
        for (std::int32_t x = left; x < right; ++x) {
          const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
          // Without alpha the weight is 255 and the backdrop drops out. With p = 200, a = 128 and
          // a backdrop of 255 the sum grows by (25600 + 32385 + 127) / 255 = 227.
          const unsigned a = alpha ? p[3] : 255;
          for (int c = 0; c < 3; ++c)
            sums[static_cast<std::size_t>(tx) * 3 + static_cast<std::size_t>(c)] +=
                (p[c] * a + back[c] * (255 - a) + 127) / 255;
        }
      }
    }
    for (std::int32_t tx = 0; tx < width; ++tx) {
      // These edges must be worked out exactly as in the summing loop, or a sum would be divided
      // by the wrong number of pixels.
      const std::int32_t left = static_cast<std::int32_t>(std::int64_t{tx} * pictureWidth / width);
      const std::int32_t right =
          std::max(left + 1, static_cast<std::int32_t>(std::int64_t{tx + 1} * pictureWidth / width));
      const std::uint64_t area = static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
      // Adding half the area rounds to nearest: a sum of 1000 over 6 pixels gives 1003 / 6 = 167.
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = static_cast<std::size_t>(tx) * 3 + static_cast<std::size_t>(c);
        out[static_cast<std::size_t>(ty) * static_cast<std::size_t>(width) * 3 + i] =
            static_cast<std::uint8_t>((sums[i] + area / 2) / area);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> MakeExifThumbnail(RowSource& picture, ColorRef backdrop) try {
  if (!IsWritableSource(picture)) return {};
  const std::int32_t longSide = std::max(picture.Width(), picture.Height());
  // A picture smaller than the thumbnail side keeps its size and is not enlarged.
  const std::int32_t side = std::min(kThumbnailSide, longSide);
  const auto scaled = [&](std::int32_t length) {
    // With a side of 160, 4000 by 3000 becomes 160 by 120. In a strip of 10000 by 20 the short
    // side would round to 0, so it is raised to 1.
    return std::max<std::int32_t>(1, static_cast<std::int32_t>((std::int64_t{length} * side + longSide / 2) / longSide));
  };
  const std::int32_t width = scaled(picture.Width()), height = scaled(picture.Height());
  // JPEG has no alpha, so transparent pixels need some colour behind them: white when the caller
  // names none.
  const std::vector<std::uint8_t> pixels = Shrink(picture, width, height, backdrop == kNoColor ? kWhite : backdrop);
  if (pixels.empty()) return {};
  std::unique_ptr<void, CompressorCloser> compressor(tjInitCompress());
  if (!compressor) return {};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(compressor.get(), pixels.data(), width, width * 3, height, TJPF_BGR, &jpeg, &size,
                                 TJSAMP_420, 75, 0);
  // TurboJPEG allocates the buffer itself, as `jpeg` starts out null, so it must be released with
  // tjFree. It is owned before the status is checked so that a failed call leaks nothing.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
  if (status != 0 || jpeg == nullptr) return {};
  return std::vector<std::uint8_t>(jpeg, jpeg + size);
} catch (const std::bad_alloc&) {
  return {};
}
