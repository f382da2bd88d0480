#include "gif/detail/PaletteReduction.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kKeyCount = 4096;  // 4 bits per channel
constexpr int kNoEntry = -1;

// The 12 bits that tell keys apart.
int KeyIndex(std::uint32_t maskedColor) {
  return static_cast<int>(((maskedColor >> 12) & 0xF00) | ((maskedColor >> 8) & 0xF0) | ((maskedColor >> 4) & 0xF));
}

std::uint32_t KeyColor(int keyIndex) {
  const std::uint32_t k = static_cast<std::uint32_t>(keyIndex);
  return ((k & 0xF00) << 12) | ((k & 0xF0) << 8) | ((k & 0xF) << 4);
}

struct Hsv {
  double hue, saturation, value;
};

Hsv HsvOf(std::uint32_t color) {
  Hsv hsv;
  RgbToHsv(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
           static_cast<int>(color & 0xFF), &hsv.hue, &hsv.saturation, &hsv.value);
  return hsv;
}

// Index of the palette entry nearest to `key`; ties keep the lower index.
int NearestEntry(std::uint32_t key, const std::vector<Hsv>& palette) {
  const Hsv p = HsvOf(key);
  int best = 0;
  double bestDistance = 100000.0;
  for (std::size_t k = 0; k < palette.size(); ++k) {
    const Hsv& c = palette[k];
    const double d = HsvDistance(c.hue, c.saturation, c.value, p.hue, p.saturation, p.value);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(k);
      if (d == 0.0) break;
    }
  }
  return best;
}

// The keys of the picture with their counts and first colours, in the order in which the keys
// first appear. One slot per key instead of a search through the keys found so far; a search
// from the start would keep the same order.
std::vector<ColorTally> CountKeys(std::span<const std::uint32_t> working) {
  std::vector<int> tallyOfKey(kKeyCount, kNoEntry);
  std::vector<ColorTally> tallies;
  tallies.reserve(kMaxColorKeys);
  for (const std::uint32_t word : working) {
    const std::uint32_t v = word & 0x00FFFFFFu;
    const int key = KeyIndex(v & kColorKeyMask);
    int slot = tallyOfKey[static_cast<std::size_t>(key)];
    if (slot == kNoEntry) {
      if (tallies.size() == static_cast<std::size_t>(kMaxColorKeys)) continue;
      slot = static_cast<int>(tallies.size());
      tallyOfKey[static_cast<std::size_t>(key)] = slot;
      tallies.push_back({v, v & kColorKeyMask, 0});
    }
    tallies[static_cast<std::size_t>(slot)].count += 1;
  }
  return tallies;
}

// Every pixel of a key maps alike: the key's palette entry when it has one, else the nearest
// entry, found the first time the key is met. Transparent pixels take the last entry.
void MapPixels(std::span<const std::uint32_t> working, std::span<const std::uint32_t> alpha,
               const ReducedPalette& palette, std::span<std::uint8_t> indices) {
  const int n = palette.colorCount - 1;
  std::vector<Hsv> hsv(static_cast<std::size_t>(n));
  std::vector<int> indexOfKey(kKeyCount, kNoEntry);
  for (int k = 0; k < n; ++k) {
    hsv[static_cast<std::size_t>(k)] = HsvOf(palette.colors[k]);
    indexOfKey[static_cast<std::size_t>(KeyIndex(palette.colors[k] & kColorKeyMask))] = k;
  }
  for (std::size_t i = 0; i < working.size(); ++i) {
    if (!alpha.empty() && (alpha[i] >> 24) == 0) {
      indices[i] = static_cast<std::uint8_t>(n);
      continue;
    }
    const int key = KeyIndex(working[i] & kColorKeyMask);
    int index = indexOfKey[static_cast<std::size_t>(key)];
    if (index == kNoEntry) {
      index = n > 0 ? NearestEntry(KeyColor(key), hsv) : 0;
      indexOfKey[static_cast<std::size_t>(key)] = index;
    }
    indices[i] = static_cast<std::uint8_t>(index);
  }
}

}  // namespace

void RgbToHsv(int red, int green, int blue, double* hue, double* saturation, double* value) {
  const double r = (red & 0xFF) / 255.0;
  const double g = (green & 0xFF) / 255.0;
  const double b = (blue & 0xFF) / 255.0;
  const double max = std::max(r, std::max(g, b));
  const double min = std::min(r, std::min(g, b));
  *value = max;
  *saturation = max != 0.0 ? (max - min) / max : 0.0;
  if (*saturation == 0.0) {
    *hue = 0.0;
    return;
  }
  const double d = max - min;
  double h;
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = 2.0 + (b - r) / d;
  else
    h = 4.0 + (r - g) / d;
  h *= 1.0 / 6.0;
  if (h < 0.0) h += 1.0;
  *hue = h;
}

int CompareColorTallies(const ColorTally& a, const ColorTally& b) {
  if (a.count > b.count) return -1;
  if (a.count < b.count) return 1;
  return 0;
}

double HsvDistance(double hue1, double saturation1, double value1, double hue2, double saturation2, double value2) {
  double dh = std::fabs(hue1 - hue2);
  if (dh > 0.5) dh = 1.0 - dh;
  const double ds = saturation1 - saturation2;
  const double dv = value1 - value2;
  return ds * ds + dh * dh + dv * dv;
}

void ReducePalette(std::span<const std::uint32_t> working, std::span<const std::uint32_t> alpha,
                   std::uint32_t transparentRgb, ReducedPalette& palette, std::span<std::uint8_t> indices) {
  std::vector<ColorTally> tallies = CountKeys(working);
  std::stable_sort(tallies.begin(), tallies.end(),
                   [](const ColorTally& a, const ColorTally& b) { return CompareColorTallies(a, b) < 0; });

  const int n = static_cast<int>(std::min<std::size_t>(tallies.size(), 255));
  palette = ReducedPalette{};
  palette.colorCount = n + 1;
  palette.transparentIndex = alpha.empty() ? -1 : n;
  for (int k = 0; k < n; ++k) palette.colors[k] = tallies[static_cast<std::size_t>(k)].color;
  palette.colors[n] = transparentRgb & 0x00FFFFFFu;
  MapPixels(working, alpha, palette, indices);
}
