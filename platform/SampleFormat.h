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
  std::uint8_t bitsPerSample = 0;  // 8, or 16 (native-endian words)
  AlphaKind alpha = AlphaKind::None;

  constexpr int BitsPerPixel() const { return int{channels} * int{bitsPerSample}; }
  constexpr std::size_t BytesPerPixel() const { return std::size_t{channels} * bitsPerSample / 8; }
  constexpr bool HasAlpha() const { return alpha != AlphaKind::None; }
  bool operator==(const SampleFormat&) const = default;
};

// The formats of the pictures the program holds. The 16-bit ones keep each sample as a
// native-endian 16-bit word, in the same channel order; a grey file is held as B = G = R.
inline constexpr SampleFormat kBgr8{3, 8, AlphaKind::None};
inline constexpr SampleFormat kBgra8{4, 8, AlphaKind::Straight};
inline constexpr SampleFormat kBgr16{3, 16, AlphaKind::None};
inline constexpr SampleFormat kBgra16{4, 16, AlphaKind::Straight};

// True for a format a picture may have (one of the above).
constexpr bool IsPictureFormat(SampleFormat format) {
  return format == kBgr8 || format == kBgra8 || format == kBgr16 || format == kBgra16;
}

constexpr bool IsSixteenBit(SampleFormat format) { return format.bitsPerSample == 16; }

// The format of a pixel size in bits (24, 32, 48 or 64); a format of no channels for any other.
constexpr SampleFormat SampleFormatOfBits(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 24: return kBgr8;
    case 32: return kBgra8;
    case 48: return kBgr16;
    case 64: return kBgra16;
    default: return SampleFormat{};
  }
}

// The same channels at another depth (8 or 16 bits a sample).
constexpr SampleFormat WithDepth(SampleFormat format, int bitsPerSample) {
  return SampleFormat{format.channels, static_cast<std::uint8_t>(bitsPerSample), format.alpha};
}

// A 16-bit sample to 8 bits, rounded to the nearest level: v x 255 / 65535 (never a tie).
constexpr std::uint8_t NarrowSample(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} * 255u + 32767u) / 65535u);
}
// An 8-bit sample to 16 bits exactly: 255 becomes 65535.
constexpr std::uint16_t WidenSample(std::uint8_t v) { return static_cast<std::uint16_t>(std::uint32_t{v} * 257u); }
