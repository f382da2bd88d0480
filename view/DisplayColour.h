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

  // Converts in place `count` RGB32 pixels (bytes B, G, R and a fourth, which becomes 0xFF);
  // nothing when no profile is active. Rows may be converted on several threads at once.
  void ConvertRow(std::uint32_t* row, int count) const;

 private:
  void Release();

  void* transform_ = nullptr;  // cmsHTRANSFORM
  std::vector<std::uint8_t> profile_;
  struct MatrixShaper {
    // Source channel (red, green, blue) and byte to its share of the screen's red, green and
    // blue in linear light, in 1/16383 steps, as three 16-bit lanes of one word (red lowest,
    // the fourth lane zero). Shares may be negative (a wide-gamut green lowers the screen's
    // red), so every lane is kept above zero by an offset; the offsets of the three channels
    // add up to one bias in every lane, and a sum never reaches the next lane.
    std::uint64_t share[3][256];
    // A lane's sum, bias included, to the screen's byte: below the bias is black, above
    // bias + 16383 full, so the table clamps as it encodes.
    std::uint8_t encode[65536];
  };
  std::unique_ptr<MatrixShaper> shaper_;  // null: lcms2 converts each pixel
};
