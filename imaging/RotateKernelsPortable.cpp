#include "imaging/RotateKernels.h"

void RotateInteriorSpanPortable(const SourceView& s, std::int64_t u, std::int64_t v, std::int32_t du,
                                std::int32_t dv, std::int32_t count, std::uint8_t* out) {
  for (std::int32_t k = 0; k < count; ++k, u += du, v += dv, out += 4) {
    const std::uint8_t* p00 = s.Pixel(u >> 16, v >> 16);
    const std::uint8_t* p01 = p00 + s.rowStep;
    MixPixel(p00, p00 + 4, p01, p01 + 4, static_cast<std::uint32_t>(u & 0xFFFF), static_cast<std::uint32_t>(v & 0xFFFF),
             out);
  }
}
