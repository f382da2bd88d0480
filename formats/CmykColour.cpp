/*
 * Turns 8-bit CMYK pixels into B, G, R, with an lcms2 transform when the constructor could build
 * one from the profile and with plain ink arithmetic when it could not.
 */
#include "formats/detail/CmykColour.h"

#include <cstring>

#include <lcms2.h>

// An ICC header keeps its colour space signature at byte 16. The size test comes first so that the
// compare stays inside the buffer.
bool IsCmykProfile(const std::vector<std::uint8_t>& profile) {
  return profile.size() >= 132 && std::memcmp(profile.data() + 16, "CMYK", 4) == 0;
}

CmykToBgr::CmykToBgr(const std::vector<std::uint8_t>& profile, bool inverted) : inverted_(inverted) {
  if (!IsCmykProfile(profile)) return;
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (source == nullptr) return;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (srgb != nullptr && cmsGetColorSpace(source) == cmsSigCmykData)
    transform_ = cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_BGR_8,
                                    INTENT_PERCEPTUAL, 0);
  // An lcms2 transform does not need its profiles once it is created, so both can be closed here.
  if (srgb != nullptr) cmsCloseProfile(srgb);
  cmsCloseProfile(source);
}

CmykToBgr::~CmykToBgr() {
  if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void CmykToBgr::Convert(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t pixels) const {
  if (transform_ != nullptr) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, bgr, static_cast<cmsUInt32Number>(pixels));
    return;
  }
  for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, bgr += 3) {
    const auto ink = [&](int c) { return inverted_ ? 255u - cmyk[c] : unsigned{cmyk[c]}; };
    // Black scales down what each ink leaves: K = 55 gives white = 200, and C = 128 then gives red
    // (127 * 200 + 127) / 255 = 100. The 127 rounds to nearest.
    const unsigned white = 255 - ink(3);
    bgr[0] = static_cast<std::uint8_t>(((255 - ink(2)) * white + 127) / 255);
    bgr[1] = static_cast<std::uint8_t>(((255 - ink(1)) * white + 127) / 255);
    bgr[2] = static_cast<std::uint8_t>(((255 - ink(0)) * white + 127) / 255);
  }
}
