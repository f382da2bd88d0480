#include "view/DisplayColour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// one, or when its shares could overflow the 16-bit sums.
template <typename Shaper>
bool MakeShaper(cmsHPROFILE source, cmsHPROFILE screen, Shaper* shaper) {
  if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(screen)) return false;
  double from[3][3], to[3][3], back[3][3];
  if (!Colorants(source, from) || !Colorants(screen, to) || !Invert(to, back)) return false;
  double matrix[3][3];  // the picture's linear RGB to the screen's
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[r][c] = back[r][0] * from[0][c] + back[r][1] * from[1][c] + back[r][2] * from[2][c];
  double highest[3] = {0, 0, 0}, lowest[3] = {0, 0, 0};  // of each screen channel's sum
  for (int c = 0; c < 3; ++c) {
    const cmsToneCurve* curve = Curve(source, c);
    if (curve == nullptr) return false;
    double most[3] = {0, 0, 0}, least[3] = {0, 0, 0};
    for (int v = 0; v < 256; ++v) {
      const double linear = static_cast<double>(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0)));
      for (int k = 0; k < 3; ++k) {
        const double share = std::round(matrix[k][c] * linear * 16383.0);
        if (!(std::fabs(share) <= 32767.0)) return false;
        shaper->share[c][v][k] = static_cast<std::int16_t>(share);
        most[k] = std::max(most[k], share);
        least[k] = std::min(least[k], share);
      }
      shaper->share[c][v][3] = 0;
    }
    for (int k = 0; k < 3; ++k) {
      highest[k] += most[k];
      lowest[k] += least[k];
    }
  }
  for (int k = 0; k < 3; ++k)
    if (highest[k] > 32767.0 || lowest[k] < -32768.0) return false;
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

// Inlined by force: a call for each pixel would cost more than the pixel's work.
// The sums are clamped to [0, 16383] already.
template <typename Shaper>
[[gnu::always_inline]] inline std::uint32_t Encoded(const Shaper& s, int red, int green, int blue) {
  return 0xFF000000u | static_cast<std::uint32_t>(s.encode[red]) << 16 | static_cast<std::uint32_t>(s.encode[green]) << 8 |
         s.encode[blue];
}

#if defined(__SSE2__)
// The three shares of a pixel's bytes, added lane by lane and clamped to [0, 16383]; two
// pixels in one register.
template <typename Shaper>
[[gnu::always_inline]] inline __m128i Shares(const Shaper& s, std::uint32_t p, std::uint32_t q) {
  const auto load = [&s](int channel, std::uint32_t byte) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.share[channel][byte]));
  };
  const __m128i red = _mm_unpacklo_epi64(load(0, (p >> 16) & 0xFF), load(0, (q >> 16) & 0xFF));
  const __m128i green = _mm_unpacklo_epi64(load(1, (p >> 8) & 0xFF), load(1, (q >> 8) & 0xFF));
  const __m128i blue = _mm_unpacklo_epi64(load(2, p & 0xFF), load(2, q & 0xFF));
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(red, green), blue);
  return _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), _mm_set1_epi16(16383));
}

// A pixel's three clamped sums, lanes 0 to 2 of a 64-bit word, looked up back.
template <typename Shaper>
[[gnu::always_inline]] inline std::uint32_t EncodedLanes(const Shaper& s, std::uint64_t lanes) {
  return Encoded(s, static_cast<int>(lanes & 0xFFFF), static_cast<int>((lanes >> 16) & 0xFFFF),
                 static_cast<int>((lanes >> 32) & 0xFFFF));
}

template <typename Shaper>
void ShapeRow(const Shaper& s, std::uint32_t* words, int count) {
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128i sums = Shares(s, words[i], words[i + 1]);
    words[i] = EncodedLanes(s, static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)));
    words[i + 1] = EncodedLanes(s, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums))));
  }
  if (i < count) words[i] = EncodedLanes(s, static_cast<std::uint64_t>(_mm_cvtsi128_si64(Shares(s, words[i], words[i]))));
}
#else
template <typename Shaper>
void ShapeRow(const Shaper& s, std::uint32_t* words, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = words[i];
    const std::int16_t* red = s.share[0][(p >> 16) & 0xFF];
    const std::int16_t* green = s.share[1][(p >> 8) & 0xFF];
    const std::int16_t* blue = s.share[2][p & 0xFF];
    const auto sum = [&](int k) { return std::clamp(red[k] + green[k] + blue[k], 0, 16383); };
    words[i] = Encoded(s, sum(0), sum(1), sum(2));
  }
}
#endif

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

void DisplayColour::ConvertRow(std::uint32_t* row, int count) const {
  if (transform_ == nullptr || count <= 0) return;
  if (shaper_ != nullptr)
    ShapeRow(*shaper_, row, count);
  else
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row, static_cast<cmsUInt32Number>(count));
}
