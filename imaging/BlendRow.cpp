/*
 * Sends each row to the AVX2 or the portable loop, asking anew on every call, so a changed switch
 * takes effect from the next row.
 */
#include "imaging/BlendRow.h"

#include "imaging/CpuFeatures.h"
#include "imaging/detail/BlendKernels.h"

void BlendRow32(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
  if (UseAvx2Kernels())
    BlendRow32Avx2(destination, source, count);
  else
    BlendRow32Portable(destination, source, count);
}

void BlendRow24(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
  if (UseAvx2Kernels())
    BlendRow24Avx2(destination, source, count);
  else
    BlendRow24Portable(destination, source, count);
}
