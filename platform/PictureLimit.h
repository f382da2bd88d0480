#pragma once
// How large a picture the program agrees to hold: as many pixels as the memory this process
// may use (platform/MemoryReservation.h, platform/MemoryBound.h) pays for at
// kBytesPerPicturePixel each, and never more than kMaxBitmapPixels. There is no floor: on a
// small machine the limit is small. Readers test a file's declared size against it before they
// allocate anything, the turned output is tested before it is rendered, and CreateBitmap
// refuses any bitmap beyond it.

#include <cstdint>
#include <string>

// What one pixel of a picture costs along the road from opening to saving, counted from the
// buffers that are alive together at its peak (the save of a GIF with a background colour from
// the window, the source and its rendering the same size):
//   source bitmap as read (32-bit at most)               4
//   rendering (32-bit)                                   4
//   the canvas's composed picture (32-bit, 1/8 to spare) 4.5
//   composite onto the background (24-bit)               3
//   GIF writer: 32-bit working copy 4, palette indices 1 5
//                                                        ---- 20.5, rounded to 20
// The other writers keep a row at a time, and the reader peaks are lower (the TIFF raster and
// its 24-bit copy 7, the open's source + copy + converted source + rendering 14). spindra-cli,
// which frees the source before it saves, peaks at 12-18 bytes per source pixel (6000 x 6000,
// every format in and out, 0 and 45 degrees). A test holds the CLI's road below this figure.
inline constexpr std::uint64_t kBytesPerPicturePixel = 20;
// The same for a picture of 16 bits a sample, whose save turns it at 16 bits beside the
// screen's 8-bit rendering:
//   source bitmap (64-bit at most)                       8
//   the source narrowed for the screen (32-bit)          4
//   the screen's rendering (32-bit)                      4
//   the canvas's composed picture                        4.5
//   the turned picture at 16 bits (64-bit)               8
//   composite onto the background (48-bit)               6
//                                                        ---- 34.5, rounded to 36
// The window's save peaks near this; spindra-cli, which turns the rows at 16 bits as the writer
// takes them, peaks at 14-17 bytes per source pixel turning a 12-megapixel 16-bit PNG by 30
// degrees into TIFF or PNG (an output 1.9 times the source).
inline constexpr std::uint64_t kBytesPerDeepPicturePixel = 36;

// The limit in pixels for the calling thread now (the memory is read afresh), for pictures of
// `bitsPerSample` (8 or 16) bits a sample.
std::uint64_t MaxPicturePixels(int bitsPerSample = 8);

// True when a width x height picture is non-empty and within MaxPicturePixels(). Takes 64-bit
// sizes so that a declared size never overflows before it is tested.
bool PictureFits(std::int64_t width, std::int64_t height, int bitsPerSample = 8);

// The same test for the picture in file `name`; a refusal is recorded with SetFailureReason
// (platform/Diagnostics.h), e.g. "'x.png' needs 21.9 GiB, this process may use 7.6 GiB".
bool PictureFitsInMemory(const std::string& name, std::int64_t width, std::int64_t height, int bitsPerSample = 8);

// The same test for a turned picture of the output size, before it is rendered; a refusal is
// recorded as "the turned picture needs 14.2 GiB, this process may use 7.6 GiB".
bool TurnedPictureFits(std::int64_t width, std::int64_t height, int bitsPerSample = 8);

// The test behind both: `what` names the picture in the reason ("'x.png'", "a 9 x 9 picture").
bool PictureFitsOrSay(const std::string& what, std::int64_t width, std::int64_t height, int bitsPerSample = 8);

// The test for a bitmap of less than a megabyte (row buffers, small pictures): against the
// test limit when one is set, else only against kMaxBitmapPixels. Reading the machine's memory
// takes a tenth of a millisecond, more than such a block costs; such blocks are no
// threat to any bound.
bool SmallPictureFits(std::int64_t width, std::int64_t height, int bitsPerSample = 8);

// Test hook: a fixed limit, to show what happens beyond it without gigabytes of memory; it is
// the limit of 8-bit pictures, and 16-bit ones get it in the ratio of their costs. 0 restores
// the machine's own limit.
void SetMaxPicturePixelsForTesting(std::uint64_t pixels);
