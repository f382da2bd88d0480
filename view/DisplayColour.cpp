#include "view/DisplayColour.h"

#include <lcms2.h>

#include <algorithm>

#include "imaging/WorkerPool.h"

namespace {

// Small enough that a view converts little beyond what it shows, large enough to share out.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 32;

}  // namespace

DisplayColour::~DisplayColour() { Release(); }

void DisplayColour::Release() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = nullptr;
}

bool DisplayColour::SetProfile(const std::vector<std::uint8_t>& profile) {
  if (profile == profile_) return false;
  Release();
  profile_ = profile;
  size_ = QSize();
  if (profile_.empty()) return true;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile_.data(), static_cast<cmsUInt32Number>(profile_.size()));
  if (source == nullptr) return true;
  cmsHPROFILE screen = cmsCreate_sRGBProfile();
  if (screen != nullptr && cmsGetColorSpace(source) == cmsSigRgbData) {
    // RGB32 pixels are bytes B, G, R and an opaque fourth; the fourth is left as it is. No
    // cache of the last colour, so that the rows may be converted side by side.
    transform_ = cmsCreateTransform(source, TYPE_BGRA_8, screen, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  }
  if (screen != nullptr) cmsCloseProfile(screen);
  cmsCloseProfile(source);
  return true;
}

void DisplayColour::Reset(const QImage& image) {
  size_ = image.size();
  columns_ = (size_.width() + kTileWidth - 1) / kTileWidth;
  rows_ = (size_.height() + kTileHeight - 1) / kTileHeight;
  converted_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
}

void DisplayColour::ConvertArea(QImage& image, const QRect& area) {
  if (transform_ == nullptr || image.size() != size_ || image.format() != QImage::Format_RGB32) return;
  const QRect clipped = area.intersected(QRect(QPoint(0, 0), size_));
  if (clipped.isEmpty()) return;
  std::vector<int> pending;
  for (int row = clipped.top() / kTileHeight; row <= clipped.bottom() / kTileHeight; ++row)
    for (int column = clipped.left() / kTileWidth; column <= clipped.right() / kTileWidth; ++column) {
      std::uint8_t& done = converted_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(column)];
      if (!done) pending.push_back(row * columns_ + column);
      done = 1;
    }
  if (pending.empty()) return;
  // Addressed from the memory taken once here: bits() on a shared image would detach.
  std::uint8_t* const bits = image.bits();
  const std::size_t bytesPerLine = static_cast<std::size_t>(image.bytesPerLine());
  auto* transform = static_cast<cmsHTRANSFORM>(transform_);
  const int width = size_.width(), height = size_.height();
  RunParallel(ResolveThreadCount(0), static_cast<int>(pending.size()), [&](int task) {
    const int row = pending[static_cast<std::size_t>(task)] / columns_;
    const int column = pending[static_cast<std::size_t>(task)] % columns_;
    const int x = column * kTileWidth, pixels = std::min(kTileWidth, width - x);
    for (int y = row * kTileHeight; y < std::min(height, (row + 1) * kTileHeight); ++y) {
      std::uint8_t* line = bits + static_cast<std::size_t>(y) * bytesPerLine + 4 * static_cast<std::size_t>(x);
      cmsDoTransform(transform, line, line, static_cast<cmsUInt32Number>(pixels));
    }
  });
}
