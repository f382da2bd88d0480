#pragma once
// Colours shown as a picture's embedded ICC profile means them: the composed picture converted
// to sRGB for the screen through lcms2. Only the parts the canvas draws are converted, each
// once per composition; the picture itself and every saved file keep their own pixels.
//
// A key step composes the screen afresh, so the conversion must cost little beside it. Camera
// and editor profiles are matrix/TRC profiles: for those the conversion is three curve look-ups,
// a 3 x 3 matrix and three look-ups back, from tables made once with lcms2 when the profile
// comes. Other profiles go through an lcms2 transform pixel by pixel.

#include <QImage>
#include <QRect>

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

  // The picture was composed afresh: none of it is converted.
  void Reset(const QImage& image);
  // Converts in place the parts of `image` (an RGB32 picture given to Reset) within `area`
  // that are not converted yet.
  void ConvertArea(QImage& image, const QRect& area);

 private:
  void Release();

  void* transform_ = nullptr;  // cmsHTRANSFORM
  std::vector<std::uint8_t> profile_;
  struct MatrixShaper {
    double linear[3][256];          // each channel's byte to linear light
    double matrix[3][3];            // the picture's linear RGB to the screen's
    std::uint8_t encode[16384];     // the screen's linear light, in 1/16383 steps, to a byte
  };
  std::unique_ptr<MatrixShaper> shaper_;  // null: lcms2 converts each pixel
  std::vector<std::uint8_t> converted_;  // one flag a tile
  int columns_ = 0, rows_ = 0;
  QSize size_;
};
