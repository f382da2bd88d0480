#pragma once
// Limits of the LZW codes that the GIF reader and writer share.

inline constexpr int kGifMaxCodeWidth = 12;
inline constexpr int kGifMaxCodes = 1 << kGifMaxCodeWidth;
inline constexpr int kGifTableEntries = kGifMaxCodes + 1;  // one spare for the entry made just before a reset
inline constexpr int kGifOutputSize = kGifMaxCodes;         // the longest string a full table holds
