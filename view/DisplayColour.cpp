#include "view/DisplayColour.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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

// The tables of a matrix/TRC picture profile shown on sRGB; false when either profile is not
// one, or when its sums would not fit their 16-bit lanes.
template <typename Shaper>
bool MakeShaper(cmsHPROFILE source, cmsHPROFILE screen, Shaper* shaper) {
  if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(screen)) return false;
  // A profile that also holds a perceptual table is converted by that table, as lcms2 does.
  if (cmsIsTag(source, cmsSigAToB0Tag)) return false;
  double from[3][3], to[3][3], back[3][3];
  if (!Colorants(source, from) || !Colorants(screen, to) || !Invert(to, back)) return false;
  double matrix[3][3];  // the picture's linear RGB to the screen's
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[r][c] = back[r][0] * from[0][c] + back[r][1] * from[1][c] + back[r][2] * from[2][c];
  std::int64_t share[3][256][3];
  std::int64_t least[3][3], range[3] = {0, 0, 0};  // least[channel][lane]; each lane's widest sum
  for (int c = 0; c < 3; ++c) {
    const cmsToneCurve* curve = Curve(source, c);
    if (curve == nullptr) return false;
    std::int64_t most[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    for (int k = 0; k < 3; ++k) least[c][k] = INT64_MAX;
    for (int v = 0; v < 256; ++v) {
      const double linear = static_cast<double>(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0)));
      for (int k = 0; k < 3; ++k) {
        const double value = std::round(matrix[k][c] * linear * 16383.0);
        if (!(std::fabs(value) <= 65535.0)) return false;
        share[c][v][k] = static_cast<std::int64_t>(value);
        most[k] = std::max(most[k], share[c][v][k]);
        least[c][k] = std::min(least[c][k], share[c][v][k]);
      }
    }
    for (int k = 0; k < 3; ++k) range[k] += most[k] - least[c][k];
  }
  // Each channel's lanes are lifted to start at zero; the red channel's lift more, so that
  // every lane carries the same bias.
  std::int64_t lift[3][3], bias = 0;
  for (int k = 0; k < 3; ++k) {
    std::int64_t laneBias = 0;
    for (int c = 0; c < 3; ++c) laneBias -= least[c][k];
    bias = std::max(bias, laneBias);
  }
  for (int k = 0; k < 3; ++k) {
    std::int64_t others = 0;
    for (int c = 1; c < 3; ++c) {
      lift[c][k] = -least[c][k];
      others += lift[c][k];
    }
    lift[0][k] = bias - others;
    // The widest sum, with the extra lift of the red channel, must stay in its lane.
    if (range[k] + lift[0][k] + least[0][k] > 65535) return false;
  }
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      std::uint64_t word = 0;
      for (int k = 0; k < 3; ++k) word |= static_cast<std::uint64_t>(share[c][v][k] + lift[c][k]) << (16 * k);
      shaper->share[c][v] = word;
    }
  // The screen's three curves are the same sRGB curve.
  const cmsToneCurve* screenCurve = Curve(screen, 0);
  cmsToneCurve* inverse = screenCurve != nullptr ? cmsReverseToneCurve(screenCurve) : nullptr;
  if (inverse == nullptr) return false;
  std::uint8_t encoded[16384];
  for (int i = 0; i < 16384; ++i) {
    const double value = static_cast<double>(cmsEvalToneCurveFloat(inverse, static_cast<cmsFloat32Number>(i / 16383.0)));
    encoded[i] = static_cast<std::uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
  }
  cmsFreeToneCurve(inverse);
  for (std::int64_t i = 0; i < 65536; ++i) shaper->encode[i] = encoded[std::clamp<std::int64_t>(i - bias, 0, 16383)];
  return true;
}

// Where a word's red, green and blue bytes lie in memory.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr int kRedByte = kLittle ? 2 : 1, kGreenByte = kLittle ? 1 : 2, kBlueByte = kLittle ? 0 : 3;

// The pixels' three lane sums (each source byte's word added, plain 64-bit adds, as no lane
// overflows) looked up back. The bytes are read one by one from memory, which is quicker than
// taking them out of the word.
template <typename Shaper>
void ShapeRow(const Shaper& s, std::uint32_t* words, int count) {
  for (std::uint32_t* const end = words + count; words != end; ++words) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words);
    const std::uint64_t sum =
        s.share[0][bytes[kRedByte]] + s.share[1][bytes[kGreenByte]] + s.share[2][bytes[kBlueByte]];
    const auto low = static_cast<std::uint32_t>(sum);
    *words = 0xFF000000u | static_cast<std::uint32_t>(s.encode[low & 0xFFFF]) << 16 |
             static_cast<std::uint32_t>(s.encode[low >> 16]) << 8 | s.encode[sum >> 32];
  }
}

}  // namespace

bool DisplayColour::SetProfile(const std::vector<std::uint8_t>& profile) {
  if (profile == profile_) return false;
  Release();
  profile_ = profile;
  if (profile_.empty()) return true;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile_.data(), static_cast<cmsUInt32Number>(profile_.size()));
  if (source == nullptr) return true;
  cmsHPROFILE screen = cmsCreate_sRGBProfile();
  if (screen != nullptr && cmsGetColorSpace(source) == cmsSigRgbData) {
    // RGB32 pixels are bytes B, G, R and a fourth, which lcms2 leaves as it is. No cache of
    // the last colour, so that the rows may be converted side by side.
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

void DisplayColour::ConvertRow(std::uint32_t* row, int count) const {
  if (transform_ == nullptr || count <= 0) return;
  if (shaper_ != nullptr)
    ShapeRow(*shaper_, row, count);
  else {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row, static_cast<cmsUInt32Number>(count));
    for (int i = 0; i < count; ++i) row[i] |= 0xFF000000u;
  }
}
