#pragma once
// The rotation engine: bilinear, 16.16 fixed point, always from the untouched source.

#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"

// `source` turned by `angle` radians (counter-clockwise as displayed) into a new 32-bit
// bottom-up bitmap; with `grow` the output holds the whole turned picture. Null on failure
// (no source, an angle that is not finite, a size that cannot be allocated).
BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule);
inline BitmapPtr RotateBitmap(const Bitmap* source, double angle, int grow) {
  return RotateBitmap(source, angle, grow ? SizeRule::Grow : SizeRule::Keep);
}

// How the reference form keeps its source positions.
enum class RotationPositions {
  kExact,   // 64 bits: right for every size
  kWrap32,  // 32 bits, wrapping as the original engine did (wrong beyond 32767 pixels)
};

// The same rendering as RotateBitmap, computed pixel by pixel in the plainest way, one thread,
// no vector code. It is the yardstick the fast engine is tested against.
BitmapPtr RotateBitmapReference(const Bitmap* source, double angle, SizeRule rule,
                                RotationPositions positions = RotationPositions::kExact);
inline BitmapPtr RotateBitmapReference(const Bitmap* source, double angle, int grow,
                                       RotationPositions positions = RotationPositions::kExact) {
  return RotateBitmapReference(source, angle, grow ? SizeRule::Grow : SizeRule::Keep, positions);
}
