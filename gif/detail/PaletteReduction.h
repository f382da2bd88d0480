#pragma once
// Reduction of a picture to at most 255 colours plus a transparent entry, as the GIF export
// writes it.
//
// Colours are counted by their key, the colour with the low 4 bits of each channel dropped;
// the 255 most frequent keys (of the first 1023 seen) form the palette, each with the colour of
// its first pixel. A pixel whose key is in the palette takes that entry, any other the nearest
// entry by a distance in hue, saturation and value.

#include <cstddef>
#include <cstdint>
#include <span>

struct ColorTally {
  std::uint32_t color;        // 0x00RRGGBB of the first pixel counted for the key
  std::uint32_t maskedColor;  // color AND 0xF0F0F0: the key
  std::uint32_t count;
};

inline constexpr std::uint32_t kColorKeyMask = 0xF0F0F0;
inline constexpr int kMaxColorKeys = 1023;  // keys counted; later new keys go uncounted

// Channels (low 8 bits of each used) to hue, saturation and value in 0 … 1.
void RgbToHsv(int red, int green, int blue, double* hue, double* saturation, double* value);
// Larger count first: negative when `a` sorts before `b`, 0 when they tie.
int CompareColorTallies(const ColorTally& a, const ColorTally& b);
// Squared distance between two colours in HSV space, hue taken as circular.
double HsvDistance(double hue1, double saturation1, double value1, double hue2, double saturation2, double value2);

struct ReducedPalette {
  int colorCount = 0;         // entries in use: the kept colours plus the transparent one
  int transparentIndex = -1;  // the last entry when the picture has alpha, else -1
  std::uint32_t colors[256] = {};  // 0x00RRGGBB
};

// `working`: the picture composited onto the transparent colour, words 0x??RRGGBB in memory
// order. `alpha`: the original picture's words (alpha in the top byte), same order, or empty
// for a picture without alpha. `transparentRgb` is 0x00RRGGBB. Writes one index per pixel of
// `working` to `indices` (at least as long).
void ReducePalette(std::span<const std::uint32_t> working, std::span<const std::uint32_t> alpha,
                   std::uint32_t transparentRgb, ReducedPalette& palette, std::span<std::uint8_t> indices);
