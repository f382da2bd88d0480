/*
 * Works in two passes over the pixels. The first counts them by key, the high four bits of each
 * channel, and the sorted tallies supply up to 255 colours followed by the transparent one. The
 * second gives each pixel the entry of its key, or the nearest colour if the key has none.
 */
#pragma once
// The palette reduction done the slow, literal way: a linear search through at most 1023
// tallies per pixel, and a nearest-colour search per pixel that recomputes every candidate's
// hue, saturation and value. The fast version must give exactly its palette and indices.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gif/detail/PaletteReduction.h"

inline void LiteralReducePalette(const std::uint32_t* working, const std::uint32_t* alpha, std::size_t count,
                                 std::uint32_t transparentRgb, ReducedPalette* out, std::uint8_t* indices) {
  std::vector<ColorTally> table(1024);
  int known = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = working[i] & 0x00FFFFFF;
    // The pixel's key is put in the slot after the known ones, so the search below always ends, at
    // the latest there. Once 1023 keys are known that slot is reused for each new key, which is
    // then not kept.
    table[known] = {v, v & 0xF0F0F0, 0};
    int j = 0;
    while (table[j].maskedColor != table[known].maskedColor) ++j;
    table[j].count += 1;
    if (j == known && known < 1023) ++known;
  }
  std::stable_sort(table.begin(), table.begin() + known, [](const ColorTally& a, const ColorTally& b) { return CompareColorTallies(a, b) < 0; });
  const int n = std::min(known, 255);
  *out = ReducedPalette{};
  out->colorCount = n + 1;
  out->transparentIndex = alpha != nullptr ? n : -1;
  for (int k = 0; k < n; ++k) out->colors[k] = table[k].color;
  out->colors[n] = transparentRgb;

  for (std::size_t i = 0; i < count; ++i) {
    if (alpha != nullptr && (alpha[i] >> 24) == 0) {
      indices[i] = static_cast<std::uint8_t>(n);
      continue;
    }
    const std::uint32_t m = working[i] & 0xF0F0F0;
    int index = -1;
    for (int j = 0; j < n && index < 0; ++j)
      if (table[j].maskedColor == m) index = j;
    if (index < 0) {
      double hp, sp, vp;
      // The masked key is compared, not the pixel's full colour, while the candidates keep their
      // full colours.
      RgbToHsv((m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF, &hp, &sp, &vp);
      index = 0;
      double best = 100000.0;
      for (int k = 0; k < n; ++k) {
        double hk, sk, vk;
        const std::uint32_t c = table[k].color;
        RgbToHsv((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, &hk, &sk, &vk);
        double dh = std::fabs(hk - hp);
        if (dh > 0.5) dh = 1 - dh;
        const double d = (sk - sp) * (sk - sp) + dh * dh + (vk - vp) * (vk - vp);
        // A tie stays with the earlier, higher ranked entry.
        if (d < best) {
          best = d;
          index = k;
          if (d == 0.0) break;
        }
      }
    }
    indices[i] = static_cast<std::uint8_t>(index);
  }
}
