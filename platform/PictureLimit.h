#pragma once
// How large a picture the program agrees to hold.
//
// One picture in memory costs far more than its pixels in the file: the source (up to 4 bytes a
// pixel), its rendering (4 bytes a pixel, up to twice the pixels when the canvas grows at 45
// degrees), a composite for saving and the codecs' row buffers. So the limit is the machine's
// memory divided by 16 bytes a pixel, never below one gigapixel (a picture that size is
// supposed to open on any machine that can hold it) and never above kMaxBitmapPixels (the most
// a bitmap's 32-bit sizes can describe). Readers test a file's declared size against it before
// they allocate anything, and CreateBitmap refuses any bitmap beyond it.

#include <cstdint>

inline constexpr std::uint64_t kMinPictureLimitPixels = 1ull << 30;

// The limit in pixels for this machine (physical memory, or the control group's memory limit
// when that is lower), computed once.
std::uint64_t MaxPicturePixels();

// True when a width x height picture is non-empty and within MaxPicturePixels(). Takes 64-bit
// sizes so that a declared size never overflows before it is tested.
bool PictureFits(std::int64_t width, std::int64_t height);

// Test hook: a smaller limit, to show what happens beyond it without gigabytes of memory.
// 0 restores the machine's own limit.
void SetMaxPicturePixelsForTesting(std::uint64_t pixels);
