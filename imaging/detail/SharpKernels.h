#pragma once
// The sharp interpolation's inner loop, shared by its portable and vector forms.

#include <cstdint>

#include "imaging/detail/SharpPlan.h"

// Two neighbouring pixels e and e + 1 of a line, channel by channel: B_e, B_e+1, G_e, G_e+1, ...
// so that one multiply-add of pairs sums two taps of all four channels.
struct alignas(16) SharpPair {
  std::int16_t v[8];
};

// The weights of the taps as pairs, each pair repeated for the four channels, in 14 fraction
// bits summing to exactly 1 << 14.
constexpr int kSharpFractionBits = 14;
struct alignas(16) SharpPairWeights {
  std::int16_t w[kSharpTaps / 2][8];
};

// Outputs 0 ... count - 1 of one pass along a line: output n sums the taps of pixels
// n ... n + kSharpTaps - 1 of `line` (its pairs n, n + 2, ...), rounded by the weights'
// fraction bits and saturated to 16 bits, its four channels in one word, channel 0 lowest.
using SharpRunKernel = void (*)(const SharpPair* line, const SharpPairWeights& weights, std::int32_t count,
                                std::uint64_t* out);

void SharpRunPortable(const SharpPair* line, const SharpPairWeights& weights, std::int32_t count, std::uint64_t* out);
// Needs AVX2; gives the portable form's words.
void SharpRunAvx2(const SharpPair* line, const SharpPairWeights& weights, std::int32_t count, std::uint64_t* out);
