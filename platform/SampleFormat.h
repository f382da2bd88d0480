#pragma once
// How a picture's pixels are laid out in memory: how many channels, how many bits each
// sample has, and whether the colour of a pixel with alpha is straight or already multiplied
// by it. Channels lie in the order B, G, R, A, as the engine's kernels and the codecs take
// them. A wider picture (16 bits a sample, grey) is one more format here, not another type.

#include <cstddef>
#include <cstdint>

enum class AlphaKind : std::uint8_t {
  None,           // no alpha channel: every pixel is opaque
  Straight,       // colour as seen, alpha beside it
  Premultiplied,  // colour already multiplied by alpha
};

struct SampleFormat {
  std::uint8_t channels = 0;       // 3: B, G, R; 4: B, G, R, A
  std::uint8_t bitsPerSample = 0;  // 8
  AlphaKind alpha = AlphaKind::None;

  constexpr int BitsPerPixel() const { return int{channels} * int{bitsPerSample}; }
  constexpr std::size_t BytesPerPixel() const { return std::size_t{channels} * bitsPerSample / 8; }
  constexpr bool HasAlpha() const { return alpha != AlphaKind::None; }
  bool operator==(const SampleFormat&) const = default;
};

// The formats of the pictures the program holds today.
inline constexpr SampleFormat kBgr8{3, 8, AlphaKind::None};
inline constexpr SampleFormat kBgra8{4, 8, AlphaKind::Straight};

// True for a format a picture may have (one of the above).
constexpr bool IsPictureFormat(SampleFormat format) { return format == kBgr8 || format == kBgra8; }

// The 8-bit format of a pixel size in bits (24 or 32); a format of no channels for any other.
constexpr SampleFormat SampleFormatOfBits(int bitsPerPixel) {
  return bitsPerPixel == 24 ? kBgr8 : bitsPerPixel == 32 ? kBgra8 : SampleFormat{};
}
