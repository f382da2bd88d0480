#pragma once
// The sharp interpolation's fast form, for the whole rendering and for bands of it.

#include <cstdint>

#include "imaging/RotateGeometry.h"
#include "imaging/detail/RotateKernels.h"
#include "platform/Bitmap.h"

// Output rows [first, first + count) (counted from the bottom) of `geometry`'s rendering of
// `source`: row first + k goes to out + k * rowStep, 4 bytes a pixel, every byte of it written.
// Spread in bands over the calling thread's ThreadBudget().
void RenderSharpRows(const SourceView& source, const RotationGeometry& geometry, std::int32_t first,
                     std::int32_t count, std::uint8_t* out, std::ptrdiff_t rowStep);
