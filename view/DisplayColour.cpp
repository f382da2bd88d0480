#include "view/DisplayColour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "platform/WorkerPool.h"

namespace {

// Small enough that a view converts little beyond what it shows, large enough to share out.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 32;

}  // namespace

DisplayColour::~DisplayColour() { Release(); }

void DisplayColour::Release() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = nullptr;
  shaper_.reset();
}

namespace {

bool Colorants(cmsHPROFILE profile, double m[3][3]) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
    if (xyz == nullptr) return false;
    m[0][c] = xyz->X;
    m[1][c] = xyz->Y;
    m[2][c] = xyz->Z;
  }
  return true;
}

bool Invert(const double m[3][3], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  return true;
}

const cmsToneCurve* Curve(cmsHPROFILE profile, int channel) {
  const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  return static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[channel]));
}

// The tables of a matrix/TRC picture profile shown on sRGB; false when either profile is not one.
template <typename Shaper>
bool MakeShaper(cmsHPROFILE source, cmsHPROFILE screen, Shaper* shaper) {
  if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(screen)) return false;
  double from[3][3], to[3][3], back[3][3];
  if (!Colorants(source, from) || !Colorants(screen, to) || !Invert(to, back)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      shaper->matrix[r][c] = back[r][0] * from[0][c] + back[r][1] * from[1][c] + back[r][2] * from[2][c];
  for (int c = 0; c < 3; ++c) {
    const cmsToneCurve* curve = Curve(source, c);
    if (curve == nullptr) return false;
    for (int v = 0; v < 256; ++v)
      shaper->linear[c][v] = static_cast<double>(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0)));
  }
  // The screen's three curves are the same sRGB curve.
  const cmsToneCurve* screenCurve = Curve(screen, 0);
  cmsToneCurve* inverse = screenCurve != nullptr ? cmsReverseToneCurve(screenCurve) : nullptr;
  if (inverse == nullptr) return false;
  for (int i = 0; i < 16384; ++i) {
    const double value = static_cast<double>(cmsEvalToneCurveFloat(inverse, static_cast<cmsFloat32Number>(i / 16383.0)));
    shaper->encode[i] = static_cast<std::uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
  }
  cmsFreeToneCurve(inverse);
  return true;
}

template <typename Shaper>
void ShapeRow(const Shaper& s, std::uint32_t* words, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = words[i];
    const double r = s.linear[0][(p >> 16) & 0xFF], g = s.linear[1][(p >> 8) & 0xFF], b = s.linear[2][p & 0xFF];
    std::uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const double v = s.matrix[c][0] * r + s.matrix[c][1] * g + s.matrix[c][2] * b;
      const int index = static_cast<int>(std::clamp(v, 0.0, 1.0) * 16383.0 + 0.5);
      out |= static_cast<std::uint32_t>(s.encode[index]) << (16 - 8 * c);
    }
    words[i] = out;
  }
}

}  // namespace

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
  if (transform_ != nullptr) {
    shaper_ = std::make_unique<MatrixShaper>();
    if (!MakeShaper(source, screen, shaper_.get())) shaper_.reset();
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
  const MatrixShaper* shaper = shaper_.get();
  const int width = size_.width(), height = size_.height();
  RunParallel(ResolveThreadCount(0), static_cast<int>(pending.size()), [&](int task) {
    const int row = pending[static_cast<std::size_t>(task)] / columns_;
    const int column = pending[static_cast<std::size_t>(task)] % columns_;
    const int x = column * kTileWidth, pixels = std::min(kTileWidth, width - x);
    for (int y = row * kTileHeight; y < std::min(height, (row + 1) * kTileHeight); ++y) {
      std::uint8_t* line = bits + static_cast<std::size_t>(y) * bytesPerLine + 4 * static_cast<std::size_t>(x);
      if (shaper != nullptr)
        ShapeRow(*shaper, reinterpret_cast<std::uint32_t*>(line), pixels);  // RGB32 rows are word-aligned
      else
        cmsDoTransform(transform, line, line, static_cast<cmsUInt32Number>(pixels));
    }
  });
}
