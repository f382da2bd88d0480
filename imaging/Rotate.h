#pragma once
// The rotation engine: bilinear, 16.16 fixed point, always from the untouched source.

#include <cstddef>
#include <cstdint>

#include "imaging/Interpolation.h"
#include "imaging/RotateGeometry.h"
#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"

// `source` turned by `angle` radians (counter-clockwise as displayed) into a new bottom-up
// bitmap of the size `rule` gives: kBgra8 from an 8-bit source, kBgra16 from a 16-bit one
// (kBgr16 or kBgra16, turned at its own depth; alpha full where the source has none). Null on
// failure (no source, an angle that is not finite, a size that cannot be allocated).
BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule);
// The same with the interpolation chosen; every interpolation gives the same size and covers
// the same pixels.
BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule, Interpolation interpolation);

// Output rows [first, first + count) (counted from the bottom) of the 16-bit `source`
// (kBgr16 or kBgra16) turned by `geometry` (made for its size), as RotateBitmap renders them:
// row first + k goes to out + k * rowStep, 8 bytes a pixel (kBgra16), every byte written. For
// a save that takes the rows as they are made. Spread over the calling thread's ThreadBudget().
void RotateRows16Into(const Bitmap& source, const RotationGeometry& geometry, std::int32_t first, std::int32_t count,
                      std::uint8_t* out, std::ptrdiff_t rowStep, Interpolation interpolation);

// The same rendering as RotateBitmap, computed pixel by pixel in the plainest way, one thread,
// no vector code, at the source's depth. It is the yardstick the fast engine is tested against.
BitmapPtr RotateBitmapReference(const Bitmap* source, double angle, SizeRule rule);

// The sharp interpolation's yardstick: every output pixel on its own, in doubles, at the
// source's depth. The fast form keeps within one level (one 16-bit unit) of it.
BitmapPtr RotateBitmapSharpReference(const Bitmap* source, double angle, SizeRule rule);
