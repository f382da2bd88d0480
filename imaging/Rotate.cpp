// The engine as it runs: bands of output rows on several threads, and in each row only the
// columns the source covers are sampled, the others cleared. The bytes are exactly those of
// RotateBitmapReference.

#include "imaging/Rotate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/CpuFeatures.h"
#include "imaging/RotateGeometry.h"
#include "imaging/RotatePick.h"
#include "imaging/detail/Rotate16.h"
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

// Rows are made in blocks when a whole row would cross very many source rows: at a steep turn
// of a large picture, a row's reads have left the cache before the next output rows come back
// for them (a source line serves about ten rows at 30 degrees), while a block's lie in a patch
// of a few hundred source rows and stay cached. Blocks are tall, since the lines a block
// shares with the one below are read twice, and a thousand columns wide at least, since the
// processor's prefetching needs a long run of like reads to catch up with. Below the
// threshold whole rows are cheaper, their reads running on as the prefetcher likes them
// (measured on one thread, 12-megapixel 24-bit pictures: at 15 degrees, a row crossing 1250
// source rows, whole rows are faster; at 20 degrees, 1700 rows, blocks).
constexpr std::int32_t kBlockRows = 128;
constexpr std::int64_t kWholeRowSourceRows = 1536;
constexpr std::int64_t kBlockSourceRows = 512;
constexpr std::int32_t kMinBlockColumns = 1024;

std::int32_t BlockColumns(const RotationGeometry& g) {
  const std::int64_t rowsPerColumn = std::abs(g.ColumnStepV());  // in 1/65536 of a row
  if (rowsPerColumn * g.outputWidth <= (kWholeRowSourceRows << 16)) return std::max(g.outputWidth, 1);
  const std::int64_t columns = (kBlockSourceRows << 16) / rowsPerColumn;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(columns, kMinBlockColumns, std::max(g.outputWidth, 1)));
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

RowSpans SpansOf(const RotationGeometry& g, const SourceView& s, std::int32_t j) {
  const std::int32_t nw = g.outputWidth;
  RowSpans r;
  r.u = g.RowStartU(j);
  r.v = g.RowStartV(j);
  const std::int64_t du = g.ColumnStepU(), dv = g.ColumnStepV();
  const std::int64_t width16 = std::int64_t{g.sourceWidth} << 16, height16 = std::int64_t{g.sourceHeight} << 16;
  // Where 0 <= u < W and 0 <= v < H the source covers the pixel; where also u < W - 1 and
  // v < H - 1 it has both neighbours and needs no clamping. The 24-bit loops also read the
  // pixel left of each pair, so for them the first column is sampled the general way.
  r.covered = Intersect(ColumnsWithin(r.u, du, 0, width16, nw), ColumnsWithin(r.v, dv, 0, height16, nw));
  const std::int64_t innerLow = s.pixelBytes == 3 ? 65536 : 0;
  r.inner = Intersect(r.covered, Intersect(ColumnsWithin(r.u, du, innerLow, width16 - 65536, nw),
                                           ColumnsWithin(r.v, dv, 0, height16 - 65536, nw)));
  return r;
}

void RenderSpans(const RotationGeometry& g, const SourceView& s, InteriorSpanKernel interior, const RowSpans& r,
                 std::int32_t begin, std::int32_t end, std::uint8_t* out) {
  const std::int64_t u = r.u, v = r.v, du = g.ColumnStepU(), dv = g.ColumnStepV();
  const ColumnRange covered = Intersect(ColumnRange{begin, end}, r.covered);
  if (covered.Empty()) {
    ClearPixels(out, begin, begin, end);
    return;
  }
  ClearPixels(out, begin, begin, covered.begin);
  ClearPixels(out, begin, covered.end, end);
  const ColumnRange inner = Intersect(covered, r.inner);
  if (inner.Empty()) {
    SampleClampedRange(s, g, u, v, covered, begin, out);
    return;
  }
  SampleClampedRange(s, g, u, v, {covered.begin, inner.begin}, begin, out);
  interior(s, u + inner.begin * du, v + inner.begin * dv, static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv),
           inner.end - inner.begin, out + 4 * static_cast<std::size_t>(inner.begin - begin));
  SampleClampedRange(s, g, u, v, {inner.end, covered.end}, begin, out);
}

void RenderColumns(const RotationGeometry& g, const SourceView& s, InteriorSpanKernel interior, std::int32_t j,
                   std::int32_t begin, std::int32_t end, std::uint8_t* out) {
  RenderSpans(g, s, interior, SpansOf(g, s, j), begin, end, out);
}

void RenderRowsInBlocks(const RotationGeometry& g, const SourceView& s, InteriorSpanKernel interior, std::int32_t first,
                        std::int32_t end, std::uint8_t* out, std::ptrdiff_t rowStep, std::int32_t blockColumns) {
  blockColumns = std::max(blockColumns, 1);
  RowSpans spans[kBlockRows];
  for (std::int32_t j0 = first; j0 < end; j0 += kBlockRows) {
    const std::int32_t j1 = std::min(end, j0 + kBlockRows);
    for (std::int32_t j = j0; j < j1; ++j) spans[j - j0] = SpansOf(g, s, j);
    for (std::int32_t i0 = 0; i0 < g.outputWidth; i0 += blockColumns) {
      const std::int32_t i1 = std::min(g.outputWidth, i0 + blockColumns);
      for (std::int32_t j = j0; j < j1; ++j)
        RenderSpans(g, s, interior, spans[j - j0], i0, i1, out + (j - first) * rowStep + 4 * static_cast<std::ptrdiff_t>(i0));
    }
  }
}

void RenderRows(const RotationGeometry& g, const SourceView& s, InteriorSpanKernel interior, std::int32_t first,
                std::int32_t end, std::uint8_t* out, std::ptrdiff_t rowStep) {
  RenderRowsInBlocks(g, s, interior, first, end, out, rowStep, BlockColumns(g));
}

BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule) {
  return RotateBitmap(source, angle, rule, Interpolation::Bilinear);
}

namespace {

int ThreadsFor(const RotationGeometry& g) {
  const std::uint64_t sourcePixels = static_cast<std::uint64_t>(g.sourceWidth) * static_cast<std::uint64_t>(g.sourceHeight);
  const std::uint64_t outputPixels = static_cast<std::uint64_t>(g.outputWidth) * static_cast<std::uint64_t>(g.outputHeight);
  return static_cast<int>(std::clamp<std::uint64_t>((sourcePixels + outputPixels) / kPixelsPerThread, 1,
                                                    static_cast<std::uint64_t>(ThreadBudget())));
}

// Bands of output rows over the threads; `render(first, end)` makes rows [first, end).
template <typename Render>
void ForEachBand(const RotationGeometry& g, const Render& render) {
  const int threads = ThreadsFor(g);
  const RowBands bands = SplitRows(g.outputHeight, g.outputWidth, kMinBandPixels, threads * kBandsPerThread);
  RunParallel(threads, bands.Count(), [&](int band) {
    const std::int32_t begin = bands.First(band);
    render(begin, begin + bands.Size(band));
  });
}

// A 16-bit source, read where it lies.
SourceView ViewOf16(const Bitmap& source) {
  SourceView view;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(source.stride);
  view.bottomRow = source.topDown ? source.pixels.data() + (source.height - 1) * stride : source.pixels.data();
  view.rowStep = source.topDown ? -stride : stride;
  view.width = source.width;
  view.height = source.height;
  view.pixelBytes = static_cast<int>(source.format.BytesPerPixel());
  return view;
}

BitmapPtr Rotate16(const Bitmap& source, const RotationGeometry& g, Interpolation interpolation) {
  if (!IsReadableSource(source)) return nullptr;
  const SourceView view = ViewOf16(source);
  BitmapPtr output = CreatePooledBitmap(g.outputWidth, g.outputHeight, kBgra16);
  if (!output) return nullptr;
  Bitmap& out = *output;
  const auto stride = static_cast<std::ptrdiff_t>(out.stride);
  if (interpolation == Interpolation::Sharp && !SharpIsACopy(g)) {
    RenderSharpRows(view, g, 0, g.outputHeight, out.RowFromBottom(0), stride);
    return output;
  }
  ForEachBand(g, [&](std::int32_t first, std::int32_t end) {
    RenderRows16(g, view, first, end, out.RowFromBottom(first), stride);
  });
  return output;
}

}  // namespace

void RotateRows16Into(const Bitmap& source, const RotationGeometry& geometry, std::int32_t first, std::int32_t count,
                      std::uint8_t* out, std::ptrdiff_t rowStep, Interpolation interpolation) {
  if (count <= 0 || !IsSixteenBit(source.format) || !IsReadableSource(source)) return;
  const SourceView view = ViewOf16(source);
  if (interpolation == Interpolation::Sharp && !SharpIsACopy(geometry)) {
    RenderSharpRows(view, geometry, first, count, out, rowStep);
    return;
  }
  const RowBands tasks = SplitRows(count, geometry.outputWidth, kMinBandPixels);
  RunParallel(ThreadBudget(), tasks.Count(), [&](int task) {
    const std::int32_t begin = first + tasks.First(task);
    RenderRows16(geometry, view, begin, begin + tasks.Size(task), out + static_cast<std::ptrdiff_t>(tasks.First(task)) * rowStep,
                 rowStep);
  });
}

BitmapPtr RotateBitmap(const Bitmap* source, double angle, SizeRule rule, Interpolation interpolation) {
  if (source == nullptr) return nullptr;
  RotationGeometry g;
  if (!ComputeRotationGeometry(source->width, source->height, angle, rule, &g)) return nullptr;
  if (IsSixteenBit(source->format)) return Rotate16(*source, g, interpolation);
  PickSource prepared;
  if (!prepared.Prepare(*source)) return nullptr;
  const SourceView view = ViewOf(prepared);

  // Every output byte is written below, so the block need not be cleared first: it comes from
  // the buffer pool, usually already faulted in by an earlier rendering of about its size.
  BitmapPtr output = CreatePooledBitmap(g.outputWidth, g.outputHeight, 32);
  if (!output) return nullptr;
  Bitmap& out = *output;
  const auto stride = static_cast<std::ptrdiff_t>(out.stride);
  if (interpolation == Interpolation::Sharp && !SharpIsACopy(g)) {
    RenderSharpRows(view, g, 0, g.outputHeight, out.RowFromBottom(0), stride);
    return output;
  }
  const InteriorSpanKernel interior = ChooseInteriorKernel(view);
  ForEachBand(g, [&](std::int32_t first, std::int32_t end) {
    RenderRows(g, view, interior, first, end, out.RowFromBottom(first), stride);
  });
  return output;
}
