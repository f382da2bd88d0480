#pragma once
// ICC profiles made with lcms2 for the colour tests and benchmarks, as the bytes a file embeds.

#include <cstdint>
#include <vector>

#include <lcms2.h>

// The bytes of `profile`, which stays open.
inline std::vector<std::uint8_t> ProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

// A matrix/TRC profile: D65 white, the given primaries and one gamma for all three channels.
inline std::vector<std::uint8_t> RgbProfile(cmsCIExyYTRIPLE primaries, double gamma) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  std::vector<std::uint8_t> bytes = ProfileBytes(profile);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return bytes;
}
