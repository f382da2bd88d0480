// Picking follows the engine's own rule for each pixel (imaging/RotateReference.cpp): its
// source position is the row's start plus the column times the column step, a position the
// source does not cover is cleared, and a covered one is mixed from its four neighbours, the
// last column and row repeated. Runs of neighbouring columns go through the engine's own row
// loop (RenderColumns); the bytes are the same either way.

#include "imaging/RotatePick.h"

#include <algorithm>
#include <cstring>

#include "imaging/detail/RotateKernels.h"
#include "imaging/detail/RotateSharp.h"
#include "imaging/detail/SharpPlan.h"
#include "platform/RowBands.h"
#include "platform/ThreadBudget.h"
#include "platform/WorkerPool.h"

namespace {

// Shorter runs of neighbouring columns are not worth the span set-up.
constexpr std::int32_t kMinSpan = 16;
// Rows of the whole rendering handed out as one task.
constexpr std::int64_t kTaskPixels = 1 << 16;

struct RowStart {
  std::int64_t u, v, du, dv, width16, height16;
};

RowStart StartOf(const RotationGeometry& g, std::int32_t j) {
  return {g.RowStartU(j), g.RowStartV(j), g.ColumnStepU(), g.ColumnStepV(), std::int64_t{g.sourceWidth} << 16,
          std::int64_t{g.sourceHeight} << 16};
}

void PickOne(const SourceView& view, const RowStart& r, std::int32_t i, std::uint8_t* out) {
  const std::int64_t u = r.u + i * r.du, v = r.v + i * r.dv;
  if (u < 0 || u >= r.width16 || v < 0 || v >= r.height16)
    std::memset(out, 0, 4);
  else
    SampleClamped(view, u, v, out);
}

void PickRow(const SourceView& view, InteriorSpanKernel interior, const RotationGeometry& g,
             std::span<const std::int32_t> columns, std::int32_t j, std::uint8_t* out) {
  const RowStart r = StartOf(g, j);
  const std::size_t n = columns.size();
  std::size_t k = 0;
  while (k < n) {
    std::size_t end = k + 1;
    while (end < n && columns[end] == columns[end - 1] + 1) ++end;
    if (end - k >= static_cast<std::size_t>(kMinSpan)) {
      RenderColumns(g, view, interior, j, columns[k], columns[end - 1] + 1, out + 4 * k);
    } else {
      for (std::size_t m = k; m < end; ++m) PickOne(view, r, columns[m], out + 4 * m);
    }
    k = end;
  }
}

}  // namespace

SourceView ViewOf(const PickSource& source) {
  SourceView view;
  view.bottomRow = source.BottomRow();
  view.rowStep = source.RowStep();
  view.width = source.Width();
  view.height = source.Height();
  view.pixelBytes = source.PixelBytes();
  return view;
}

bool PickSource::Prepare(const Bitmap& source) {
  original_ = nullptr;
  converted_.Release();
  if (!IsReadableSource(source)) return false;
  const std::int32_t w = source.width, h = source.height;
  width_ = w;
  height_ = h;
  if (source.format == kBgra8 || source.format == kBgr8) {
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(source.stride);
    const std::uint8_t* base = source.pixels.data();
    bottomRow_ = source.topDown ? base + (h - 1) * stride : base;
    rowStep_ = source.topDown ? -stride : stride;
    bytesPerPixel_ = static_cast<int>(source.format.BytesPerPixel());
  } else {
    const std::uint64_t bytes = std::uint64_t{4} * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (bytes > SIZE_MAX / 2 || !converted_.Allocate(static_cast<std::size_t>(bytes), PixelBuffer::Init::Uninitialized) ||
        !ConvertTo32BottomUp(source, {converted_.data(), converted_.size()})) {
      converted_.Release();
      return false;
    }
    bottomRow_ = converted_.data();
    rowStep_ = 4 * static_cast<std::ptrdiff_t>(w);
    bytesPerPixel_ = 4;
  }
  original_ = &source;
  return true;
}

void RotatePicked(const PickSource& source, const RotationGeometry& geometry, std::span<const std::int32_t> columns,
                  std::span<const std::int32_t> rows, std::uint8_t* out, std::ptrdiff_t outStride) {
  const SourceView view = ViewOf(source);
  const InteriorSpanKernel interior = ChooseInteriorKernel(view);
  for (std::size_t k = 0; k < rows.size(); ++k)
    PickRow(view, interior, geometry, columns, rows[k], out + static_cast<std::ptrdiff_t>(k) * outStride);
}

void RotateRowsInto(const PickSource& source, const RotationGeometry& geometry, std::int32_t first, std::int32_t count,
                    std::uint8_t* out, std::ptrdiff_t rowStep, Interpolation interpolation) {
  if (interpolation == Interpolation::Sharp && !SharpIsACopy(geometry)) {
    RenderSharpRows(ViewOf(source), geometry, first, count, out, rowStep);
    return;
  }
  const std::int32_t width = geometry.outputWidth;
  const RowBands tasks = SplitRows(count, width, kTaskPixels);
  const SourceView view = ViewOf(source);
  const InteriorSpanKernel interior = ChooseInteriorKernel(view);
  RunParallel(ThreadBudget(), tasks.Count(), [&](int task) {
    const std::int32_t begin = first + tasks.First(task);
    RenderRows(geometry, view, interior, begin, begin + tasks.Size(task),
               out + static_cast<std::ptrdiff_t>(begin - first) * rowStep, rowStep);
  });
}
