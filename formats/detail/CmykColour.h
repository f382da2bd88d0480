#pragma once
// CMYK pictures turned into the RGB the program holds: through the file's own CMYK profile to
// sRGB with lcms2, or, without one, by the plain formula. The RGB picture then carries no
// profile: its colours are sRGB.

#include <cstddef>
#include <cstdint>
#include <vector>

class CmykToBgr {
 public:
  // `profile`: the file's ICC profile (used when it is a CMYK one); `inverted`: 0 means full
  // ink, as Adobe's CMYK JPEGs store it.
  CmykToBgr(const std::vector<std::uint8_t>& profile, bool inverted);
  ~CmykToBgr();
  CmykToBgr(const CmykToBgr&) = delete;
  CmykToBgr& operator=(const CmykToBgr&) = delete;

  // `pixels` pixels of C, M, Y, K bytes to B, G, R bytes.
  void Convert(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t pixels) const;

 private:
  void* transform_ = nullptr;
  bool inverted_;
};

// True when `profile` is an ICC profile of a CMYK colour space.
bool IsCmykProfile(const std::vector<std::uint8_t>& profile);
