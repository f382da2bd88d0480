#include "imaging/BitmapOps.h"

// Placeholder until the real operations land.
BitmapPtr CreateBackgroundBitmap(std::int32_t, std::int32_t, ColorRef) { return nullptr; }
BitmapPtr CreateSolidBitmap(std::int32_t, std::int32_t, ColorRef) { return nullptr; }
int AlphaBlendOnto(Bitmap&, const Bitmap&) { return 0; }
int IsFullyOpaque(const Bitmap&) { return 1; }
BitmapPtr CopyBitmap(const Bitmap&) { return nullptr; }
