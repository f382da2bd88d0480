// Picking follows the engine's own rule for each pixel (imaging/RotateReference.cpp): its
// source position is the row's start plus the column times the column step, a position the
// source does not cover is cleared, and a covered one is mixed from its four neighbours, the
// last column and row repeated. Runs of neighbouring columns go through the engine's span
// kernels where the source is 32-bit; the bytes are the same either way.

#include "imaging/RotatePick.h"

#include <algorithm>
#include <cstring>

#include "imaging/CpuFeatures.h"
#include "imaging/detail/RotateKernels.h"
#include "platform/WorkerPool.h"

namespace {

// Shorter runs of neighbouring columns are not worth the span set-up.
constexpr std::int32_t kMinSpan = 16;
// Rows of the whole rendering handed out as one task.
constexpr std::int64_t kTaskPixels = 1 << 16;

struct RowStart {
  std::int64_t u, v, du, dv, width16, height16;
};

SourceView ViewOf(const PickSource& source) {
  SourceView view;
  view.bottomRow = source.BottomRow();
  view.rowStep = source.RowStep();
  view.width = source.Width();
  view.height = source.Height();
  return view;
}

RowStart StartOf(const RotationGeometry& g, std::int32_t j) {
  return {g.RowStartU(j), g.RowStartV(j), g.ColumnStepU(), g.ColumnStepV(), std::int64_t{g.sourceWidth} << 16,
          std::int64_t{g.sourceHeight} << 16};
}

// The 24-bit form of SampleClamped: each neighbour is widened to B, G, R, 255 first, as the
// engine's conversion of the source to 32 bits does.
void SampleClamped24(const SourceView& s, std::int64_t u, std::int64_t v, std::uint8_t* out) {
  const std::int64_t x0 = u >> 16, y0 = v >> 16;
  const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, s.width - 1);
  const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, s.height - 1);
  const auto widen = [&s](std::int64_t x, std::int64_t y, std::uint8_t* p) {
    const std::uint8_t* q = s.bottomRow + y * s.rowStep + x * 3;
    p[0] = q[0];
    p[1] = q[1];
    p[2] = q[2];
    p[3] = 255;
  };
  std::uint8_t p00[4], p10[4], p01[4], p11[4];
  widen(x0, y0, p00);
  widen(x1, y0, p10);
  widen(x0, y1, p01);
  widen(x1, y1, p11);
  MixPixel(p00, p10, p01, p11, static_cast<std::uint32_t>(u & 0xFFFF), static_cast<std::uint32_t>(v & 0xFFFF), out);
}

// Pixel p as B, G, R, 255 into out, read as one 4-byte word: the byte after the pixel, which
// must exist, is replaced by the alpha.
void Widen24(const std::uint8_t* p, std::uint8_t* out) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  word |= 0xFF000000u;
  std::memcpy(out, &word, 4);
}

// SampleClamped24 where both neighbours exist and one more pixel follows the right-hand one.
void SampleInterior24(const SourceView& s, std::int64_t u, std::int64_t v, std::uint8_t* out) {
  const std::uint8_t* q0 = s.bottomRow + (v >> 16) * s.rowStep + (u >> 16) * 3;
  const std::uint8_t* q1 = q0 + s.rowStep;
  std::uint8_t p[16];
  Widen24(q0, p);
  Widen24(q0 + 3, p + 4);
  Widen24(q1, p + 8);
  Widen24(q1 + 3, p + 12);
  MixPixel(p, p + 4, p + 8, p + 12, static_cast<std::uint32_t>(u & 0xFFFF), static_cast<std::uint32_t>(v & 0xFFFF), out);
}

void PickOne(const PickSource& source, const RowStart& r, std::int32_t i, std::uint8_t* out) {
  const std::int64_t u = r.u + i * r.du, v = r.v + i * r.dv;
  if (u < 0 || u >= r.width16 || v < 0 || v >= r.height16) {
    std::memset(out, 0, 4);
  } else if (source.Wide()) {
    SampleClamped(ViewOf(source), u, v, out);
  } else if (u < r.width16 - 2 * 65536 && v < r.height16 - 65536) {
    SampleInterior24(ViewOf(source), u, v, out);
  } else {
    SampleClamped24(ViewOf(source), u, v, out);
  }
}

void PickEach(const PickSource& source, const RowStart& r, std::int32_t begin, std::int32_t end, std::uint8_t* out) {
  for (std::int32_t i = begin; i < end; ++i) PickOne(source, r, i, out + 4 * static_cast<std::size_t>(i - begin));
}

InteriorSpanKernel ChosenKernel(const SourceView& s) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(s.width) * static_cast<std::uint64_t>(s.height);
  return UseAvx2Kernels() && pixels <= kMaxBitmapPixels ? RotateInteriorSpanAvx2 : RotateInteriorSpanPortable;
}

// Columns [begin, end) of one row into out (which holds column `begin` first), the interior
// of a 32-bit source by the span kernel.
void PickSpan(const PickSource& source, const RotationGeometry& g, const RowStart& r, std::int32_t begin,
              std::int32_t end, std::uint8_t* out) {
  if (!source.Wide()) {
    PickEach(source, r, begin, end, out);
    return;
  }
  const std::int32_t nw = g.outputWidth;
  const ColumnRange span{begin, end};
  const ColumnRange covered =
      Intersect(span, Intersect(ColumnsWithin(r.u, r.du, 0, r.width16, nw), ColumnsWithin(r.v, r.dv, 0, r.height16, nw)));
  const ColumnRange inner = Intersect(covered, Intersect(ColumnsWithin(r.u, r.du, 0, r.width16 - 65536, nw),
                                                         ColumnsWithin(r.v, r.dv, 0, r.height16 - 65536, nw)));
  if (inner.Empty()) {
    PickEach(source, r, begin, end, out);
    return;
  }
  std::uint8_t* const at = out - 4 * static_cast<std::ptrdiff_t>(begin);  // addressed by column
  PickEach(source, r, begin, inner.begin, out);
  ChosenKernel(ViewOf(source))(ViewOf(source), r.u + inner.begin * r.du, r.v + inner.begin * r.dv,
                              static_cast<std::int32_t>(r.du), static_cast<std::int32_t>(r.dv), inner.end - inner.begin,
                              at + 4 * static_cast<std::size_t>(inner.begin));
  PickEach(source, r, inner.end, end, at + 4 * static_cast<std::size_t>(inner.end));
}

void PickRow(const PickSource& source, const RotationGeometry& g, std::span<const std::int32_t> columns, std::int32_t j,
             std::uint8_t* out) {
  const RowStart r = StartOf(g, j);
  const std::size_t n = columns.size();
  std::size_t k = 0;
  while (k < n) {
    std::size_t end = k + 1;
    while (end < n && columns[end] == columns[end - 1] + 1) ++end;
    if (end - k >= static_cast<std::size_t>(kMinSpan)) {
      PickSpan(source, g, r, columns[k], columns[end - 1] + 1, out + 4 * k);
    } else {
      for (std::size_t m = k; m < end; ++m) PickOne(source, r, columns[m], out + 4 * m);
    }
    k = end;
  }
}

}  // namespace

bool PickSource::Prepare(const Bitmap& source) {
  original_ = nullptr;
  converted_.Release();
  if (!IsReadableSource(source)) return false;
  const std::int32_t w = source.width, h = source.height;
  width_ = w;
  height_ = h;
  if (source.bitsPerPixel == 32 || source.bitsPerPixel == 24) {
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(source.stride);
    const std::uint8_t* base = source.pixels.data();
    bottomRow_ = source.topDown ? base + (h - 1) * stride : base;
    rowStep_ = source.topDown ? -stride : stride;
    bytesPerPixel_ = source.bitsPerPixel / 8;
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

bool PickSource::PrepareWide(const Bitmap& source, int threads, const std::function<bool()>& goOn) {
  if (source.bitsPerPixel == 32 || !IsReadableSource(source)) return Prepare(source);
  original_ = nullptr;
  converted_.Release();
  const std::int32_t w = source.width, h = source.height;
  const std::uint64_t bytes = std::uint64_t{4} * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  // Pooled: the next job, a step later, takes the same block again.
  if (bytes > SIZE_MAX / 2 || !converted_.AllocatePooled(static_cast<std::size_t>(bytes))) return false;
  const std::size_t packed = 4 * static_cast<std::size_t>(w);
  const std::int64_t rowsPerTask = std::max<std::int64_t>(1, kTaskPixels / w);
  const std::int64_t rowsPerBand = rowsPerTask * 16;
  for (std::int64_t first = 0; first < h; first += rowsPerBand) {
    if (!goOn()) {
      converted_.Release();
      return false;
    }
    const std::int64_t last = std::min<std::int64_t>(first + rowsPerBand, h);
    const int tasks = static_cast<int>((last - first + rowsPerTask - 1) / rowsPerTask);
    RunParallel(threads, tasks, [&](int task) {
      const std::int64_t begin = first + task * rowsPerTask;
      const std::int64_t end = std::min(begin + rowsPerTask, last);
      for (std::int64_t y = begin; y < end; ++y) {
        const std::int32_t row = static_cast<std::int32_t>(y);  // counted from the bottom
        ConvertRowTo32(source, source.topDown ? h - 1 - row : row, converted_.data() + static_cast<std::size_t>(y) * packed);
      }
    });
  }
  width_ = w;
  height_ = h;
  bottomRow_ = converted_.data();
  rowStep_ = static_cast<std::ptrdiff_t>(packed);
  bytesPerPixel_ = 4;
  original_ = &source;
  return true;
}

void RotatePicked(const PickSource& source, const RotationGeometry& geometry, std::span<const std::int32_t> columns,
                  std::span<const std::int32_t> rows, std::uint8_t* out, std::ptrdiff_t outStride) {
  for (std::size_t k = 0; k < rows.size(); ++k)
    PickRow(source, geometry, columns, rows[k], out + static_cast<std::ptrdiff_t>(k) * outStride);
}

void RotateRowsInto(const PickSource& source, const RotationGeometry& geometry, std::int32_t first, std::int32_t count,
                    Bitmap& output, int threads) {
  if (count <= 0) return;
  const std::int32_t width = geometry.outputWidth;
  const std::int64_t rowsPerTask = std::max<std::int64_t>(1, kTaskPixels / std::max(width, 1));
  const int tasks = static_cast<int>((count + rowsPerTask - 1) / rowsPerTask);
  RunParallel(threads, tasks, [&](int task) {
    const std::int64_t begin = first + task * rowsPerTask;
    const std::int64_t end = std::min<std::int64_t>(begin + rowsPerTask, std::int64_t{first} + count);
    for (std::int64_t j = begin; j < end; ++j) {
      const RowStart r = StartOf(geometry, static_cast<std::int32_t>(j));
      PickSpan(source, geometry, r, 0, width, output.RowFromBottom(static_cast<std::int32_t>(j)));
    }
  });
}
