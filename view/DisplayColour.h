#pragma once
// Colours shown as a picture's embedded ICC profile means them: the composed picture converted
// to sRGB for the screen through lcms2. The canvas converts each row of what it shows as it
// composes it, while the row is still in the cache; the picture itself and every saved file
// keep their own pixels.
//
// A key step composes the screen afresh, so the conversion must cost little beside it. Camera
// and editor profiles are matrix/TRC profiles: for those each source byte's share of the three
// screen channels in linear light (its curve and its column of the 3 x 3 matrix) comes from a
// table, the three shares are added and the sums looked up back, with tables made once with
// lcms2 when the profile comes. Other profiles go through an lcms2 transform pixel by pixel.

#include <cstdint>
#include <memory>
#include <vector>

class DisplayColour {
 public:
  DisplayColour() = default;
  ~DisplayColour();
  DisplayColour(const DisplayColour&) = delete;
  DisplayColour& operator=(const DisplayColour&) = delete;

  // Takes the profile of the open picture (empty: none). True when it differs from the one
  // before, so that a picture converted the old way must be composed afresh. A profile lcms2
  // cannot use, or one that is not RGB, shows the pixels as they are.
  bool SetProfile(const std::vector<std::uint8_t>& profile);
  bool Active() const { return transform_ != nullptr; }

  // Converts in place `count` opaque RGB32 pixels (bytes B, G, R, 0xFF); nothing when no
  // profile is active. Rows may be converted on several threads at once.
  void ConvertRow(std::uint32_t* row, int count) const;

 private:
  void Release();

  void* transform_ = nullptr;  // cmsHTRANSFORM
  std::vector<std::uint8_t> profile_;
  struct MatrixShaper {
    // Source channel (red, green, blue) and byte to its share of the screen's red, green and
    // blue (and an unused fourth, so that a share loads as one 8-byte word), in 1/16383 steps
    // of linear light. Shares may be negative: a wide-gamut green lowers the screen's red.
    alignas(16) std::int16_t share[3][256][4];
    std::uint8_t encode[16384];  // the screen's linear light, in 1/16383 steps, to a byte
  };
  std::unique_ptr<MatrixShaper> shaper_;  // null: lcms2 converts each pixel
};
