// The engine as it runs: bands of output rows on several threads, and in each row only the
// columns the source covers are sampled, the others cleared. The bytes are exactly those of
// RotateBitmapReference.

#include "imaging/Rotate.h"

#include <algorithm>
#include <cstring>

#include "imaging/CpuFeatures.h"
#include "imaging/RotateGeometry.h"
#include "imaging/RotatePick.h"
#include "imaging/detail/RotateKernels.h"
#include "imaging/detail/RotateSharp.h"
#include "imaging/detail/SharpPlan.h"
#include "platform/RowBands.h"
#include "platform/ThreadBudget.h"
#include "platform/WorkerPool.h"

namespace {

// Each thread woken should get at least this many pixels (source and output together) to
// read and write: with less, waking it costs more than it saves.
constexpr std::uint64_t kPixelsPerThread = 1u << 17;
// A band should hold enough pixels to be worth handing out and to fill the huge pages it
// faults in mostly by itself (a megabyte of output: threads sharing a fresh page wait for the
// one that clears it), and there should be several bands per thread so that the short rows
// near the corners even out.
constexpr std::int64_t kMinBandPixels = 1 << 16;
constexpr int kBandsPerThread = 8;

template <typename RowFn>
void ForEachRow(int threads, std::int32_t rows, std::int32_t rowPixels, const RowFn& fn) {
  const RowBands bands = SplitRows(rows, rowPixels, kMinBandPixels, threads * kBandsPerThread);
  RunParallel(threads, bands.Count(), [&](int band) {
    const std::int32_t begin = bands.First(band), end = begin + bands.Size(band);
    for (std::int32_t j = begin; j < end; ++j) fn(j);
  });
}

// Columns [begin, end) of a row whose column `first` is at `out`.
void ClearPixels(std::uint8_t* out, std::int32_t first, std::int32_t begin, std::int32_t end) {
  if (end > begin)
    std::memset(out + 4 * static_cast<std::size_t>(begin - first), 0, 4 * static_cast<std::size_t>(end - begin));
}

void SampleClampedRange(const SourceView& s, const RotationGeometry& g, std::int64_t u, std::int64_t v,
                        ColumnRange range, std::int32_t first, std::uint8_t* out) {
  const std::int64_t du = g.ColumnStepU(), dv = g.ColumnStepV();
  for (std::int32_t i = range.begin; i < range.end; ++i)
    SampleClamped(s, u + i * du, v + i * dv, out + 4 * static_cast<std::size_t>(i - first));
}

}  // namespace

InteriorSpanKernel ChooseInteriorKernel(const SourceView& s) {
  const bool vector = UseAvx2Kernels();
  if (s.pixelBytes == 3) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(s.rowStep < 0 ? -s.rowStep : s.rowStep) *
                                static_cast<std::uint64_t>(s.height);
    return vector && bytes < (std::uint64_t{1} << 31) ? RotateInteriorSpan24Avx2 : RotateInteriorSpan24Portable;
  }
  // Its offsets count pixels in 32 bits, row steps included.
  const std::uint64_t pixels = static_cast<std::uint64_t>(s.rowStep < 0 ? -s.rowStep : s.rowStep) / 4 *
                               static_cast<std::uint64_t>(s.height);
  return vector && pixels <= kMaxBitmapPixels ? RotateInteriorSpanAvx2 : RotateInteriorSpanPortable;
}

void RenderColumns(const RotationGeometry& g, const SourceView& s, InteriorSpanKernel interior, std::int32_t j,
                   std::int32_t begin, std::int32_t end, std::uint8_t* out) {
  const std::int32_t nw = g.outputWidth;
  const std::int64_t u = g.RowStartU(j), v = g.RowStartV(j);
  const std::int64_t du = g.ColumnStepU(), dv = g.ColumnStepV();
  const std::int64_t width16 = std::int64_t{g.sourceWidth} << 16, height16 = std::int64_t{g.sourceHeight} << 16;

  // Where 0 <= u < W and 0 <= v < H the source covers the pixel; where also u < W - 1 and
  // v < H - 1 it has both neighbours and needs no clamping. The 24-bit loops also read the
  // pixel left of each pair, so for them the first column is sampled the general way.
  const ColumnRange covered = Intersect(
      ColumnRange{begin, end}, Intersect(ColumnsWithin(u, du, 0, width16, nw), ColumnsWithin(v, dv, 0, height16, nw)));
  if (covered.Empty()) {
    ClearPixels(out, begin, begin, end);
    return;
  }
  ClearPixels(out, begin, begin, covered.begin);
  ClearPixels(out, begin, covered.end, end);
  const std::int64_t innerLow = s.pixelBytes == 3 ? 65536 : 0;
  const ColumnRange inner =
      Intersect(covered, Intersect(ColumnsWithin(u, du, innerLow, width16 - 65536, nw), ColumnsWithin(v, dv, 0, height16 - 65536, nw)));
  if (inner.Empty()) {
    SampleClampedRange(s, g, u, v, covered, begin, out);
    return;
  }
  SampleClampedRange(s, g, u, v, {covered.begin, inner.begin}, begin, out);
  interior(s, u + inner.begin * du, v + inner.begin * dv, static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv),
           inner.end - inner.begin, out + 4 * static_cast<std::size_t>(inner.begin - begin));
  SampleClampedRange(s, g, u, v, {inner.end, covered.end}, begin, out);
}

BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule) {
  return RotateBitmap(source, angle, rule, Interpolation::Bilinear);
}

BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule, Interpolation interpolation) {
  if (source == nullptr) return nullptr;
  const std::int32_t w = source->width, h = source->height;
  RotationGeometry g;
  if (!ComputeRotationGeometry(w, h, angle, rule, &g)) return nullptr;
  PickSource prepared;
  if (!prepared.Prepare(*source)) return nullptr;
  const SourceView view = ViewOf(prepared);

  // Every output byte is written below, so the block need not be cleared first: it comes from
  // the buffer pool, usually already faulted in by an earlier rendering of about its size.
  BitmapPtr output = CreatePooledBitmap(g.outputWidth, g.outputHeight, 32);
  if (!output) return nullptr;
  Bitmap& out = *output;
  if (interpolation == Interpolation::Sharp && !SharpIsACopy(g)) {
    RenderSharpRows(view, g, 0, g.outputHeight, out.RowFromBottom(0), static_cast<std::ptrdiff_t>(out.stride));
    return output;
  }

  const std::uint64_t sourcePixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  const std::uint64_t outputPixels = static_cast<std::uint64_t>(g.outputWidth) * static_cast<std::uint64_t>(g.outputHeight);
  const int threads = static_cast<int>(std::clamp<std::uint64_t>((sourcePixels + outputPixels) / kPixelsPerThread, 1,
                                                                   static_cast<std::uint64_t>(ThreadBudget())));
  const InteriorSpanKernel interior = ChooseInteriorKernel(view);
  ForEachRow(threads, g.outputHeight, g.outputWidth,
             [&](std::int32_t j) { RenderColumns(g, view, interior, j, 0, g.outputWidth, out.RowFromBottom(j)); });
  return output;
}
