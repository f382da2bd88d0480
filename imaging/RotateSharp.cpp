// The sharp interpolation, fast form: the three shear passes of detail/SharpPlan.h, made for
// tiles of the output so that what a tile needs stays in the cache and bands of rows can be
// made alone.
//
// Samples between the passes are colour premultiplied by alpha, in 16-bit integers with six
// fraction bits (255 is 16320), which leaves room for the ringing of the filter; the weights
// have 14 fraction bits and sum to exactly 1, so a flat area stays exactly flat. Each pass sums
// its 16 taps in 32 bits and rounds once; the output is rounded to 8 bits once, at the end.
// The arithmetic is integer throughout, so every thread count gives the same bytes.
//
// The sample format enters only where a source pixel is read (LoadPremultiplied) and an output
// pixel written (StorePixel); a wider format needs its own two of these.

#include "imaging/detail/RotateSharp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/detail/SharpPlan.h"
#include "platform/ThreadBudget.h"
#include "platform/WorkerPool.h"

namespace {

constexpr int kFractionBits = 14;
constexpr std::int32_t kOpaque = 255 * 64;
constexpr std::int32_t kTileRows = 64;
constexpr std::int32_t kTileColumns = 256;

// Two neighbouring pixels e and e + 1 of a line, channel by channel: B_e, B_e+1, G_e, G_e+1, ...
// so that one multiply-add of pairs sums two taps of all four channels.
struct alignas(16) Pair {
  std::int16_t v[8];
};

// The weights of the 16 taps as eight pairs, each repeated for the four channels.
struct alignas(16) PairWeights {
  std::int16_t w[kSharpTaps / 2][8];
};

// Weights for a position n + t, in 14 fraction bits summing to exactly 1 << 14.
PairWeights WeightsAt(double t) {
  double real[kSharpTaps];
  SharpWeights(t, real);
  std::int32_t q[kSharpTaps];
  std::int32_t sum = 0;
  int largest = 0;
  for (int m = 0; m < kSharpTaps; ++m) {
    q[m] = static_cast<std::int32_t>(std::lround(real[m] * (1 << kFractionBits)));
    sum += q[m];
    if (std::abs(q[m]) > std::abs(q[largest])) largest = m;
  }
  q[largest] += (1 << kFractionBits) - sum;
  PairWeights pw;
  for (int p = 0; p < kSharpTaps / 2; ++p)
    for (int c = 0; c < 4; ++c) {
      pw.w[p][2 * c] = static_cast<std::int16_t>(q[2 * p]);
      pw.w[p][2 * c + 1] = static_cast<std::int16_t>(q[2 * p + 1]);
    }
  return pw;
}

// The position's whole part and its weights.
struct Tap {
  std::int64_t whole;
  PairWeights weights;
};

Tap TapAt(double position) {
  const double whole = std::floor(position);
  return {static_cast<std::int64_t>(whole), WeightsAt(position - whole)};
}

struct Sums {
  std::int32_t c[4];
};

// The 16 taps starting at `line`: pairs line[0], line[2], ..., line[14].
inline Sums Dot(const Pair* line, const PairWeights& w) {
  Sums s;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (int p = 0; p < kSharpTaps / 2; ++p)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(line[2 * p].v)),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(w.w[p]))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s.c), acc);
#else
  for (int c = 0; c < 4; ++c) s.c[c] = 0;
  for (int p = 0; p < kSharpTaps / 2; ++p)
    for (int c = 0; c < 4; ++c)
      s.c[c] += line[2 * p].v[2 * c] * w.w[p][2 * c] + line[2 * p].v[2 * c + 1] * w.w[p][2 * c + 1];
#endif
  for (int c = 0; c < 4; ++c) s.c[c] = (s.c[c] + (1 << (kFractionBits - 1))) >> kFractionBits;
  return s;
}

inline std::int16_t Saturate(std::int32_t x) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(x, -32768, 32767));
}

// Pixel e of a line held as pairs: the first half of pair e and the second of pair e - 1.
inline void PutPixel(Pair* line, std::int64_t e, const std::int16_t v[4], std::int64_t size) {
  if (e < size)
    for (int c = 0; c < 4; ++c) line[e].v[2 * c] = v[c];
  if (e > 0)
    for (int c = 0; c < 4; ++c) line[e - 1].v[2 * c + 1] = v[c];
}

inline void PutSums(Pair* line, std::int64_t e, const Sums& s, std::int64_t size) {
  const std::int16_t v[4] = {Saturate(s.c[0]), Saturate(s.c[1]), Saturate(s.c[2]), Saturate(s.c[3])};
  PutPixel(line, e, v, size);
}

inline void LoadPremultiplied(const std::uint8_t* p, bool alpha, std::int16_t out[4]) {
  if (!alpha) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::int16_t>(p[c] * 64);
    out[3] = kOpaque;
    return;
  }
  const std::int32_t a = p[3];
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::int16_t>((p[c] * a * 128 + 255) / 510);
  out[3] = static_cast<std::int16_t>(a * 64);
}

inline std::uint8_t Clamp8(std::int32_t x) { return static_cast<std::uint8_t>(std::clamp<std::int32_t>(x, 0, 255)); }

// Back to straight alpha, rounded to 8 bits.
inline void StorePixel(const Sums& s, bool alpha, std::uint8_t* out) {
  if (!alpha) {
    for (int c = 0; c < 3; ++c) out[c] = Clamp8((s.c[c] + 32) >> 6);
    out[3] = 255;
    return;
  }
  if (s.c[3] == kOpaque) {
    StorePixel(s, false, out);
    return;
  }
  const std::uint8_t a = Clamp8((s.c[3] + 32) >> 6);
  if (a == 0) {
    std::memset(out, 0, 4);
    return;
  }
  const std::int32_t divisor = std::clamp<std::int32_t>(s.c[3], 1, kOpaque);
  for (int c = 0; c < 3; ++c)
    out[c] = s.c[c] <= 0 ? 0 : Clamp8((2 * s.c[c] * 255 + divisor) / (2 * divisor));
  out[3] = a;
}

// Reads Q, the quarter-turned source, with its edges repeated.
class QuarterReader {
 public:
  QuarterReader(const SourceView& s, const SharpPlan& plan) : s_(s), plan_(plan) {}
  void Load(std::int64_t x, std::int64_t y, std::int16_t out[4]) const {
    x = std::clamp<std::int64_t>(x, 0, plan_.width - 1);
    y = std::clamp<std::int64_t>(y, 0, plan_.height - 1);
    LoadPremultiplied(s_.Pixel(plan_.SourceU(x, y), plan_.SourceV(x, y)), s_.pixelBytes == 4, out);
  }

 private:
  const SourceView& s_;
  const SharpPlan& plan_;
};

struct Scratch {
  std::vector<Pair> t1, t2, line;
  std::vector<std::int64_t> lStart;
  std::vector<Tap> columnTaps;
};

struct Tile {
  std::int32_t i0, i1, j0, j1;
};

class SharpRenderer {
 public:
  SharpRenderer(const SourceView& s, const RotationGeometry& g)
      : source_(s), g_(g), plan_(PlanSharp(g)), reader_(source_, plan_), rowShift_(plan_.x0 - plan_.a * plan_.y0) {}

  // Rows [j0, j1) into `out` (row j0) and the rows after it, `rowStep` bytes apart.
  void RenderBand(std::int32_t j0, std::int32_t j1, std::uint8_t* out, std::ptrdiff_t rowStep, Scratch& scratch) const {
    std::int32_t lo = g_.outputWidth, hi = 0;
    for (std::int32_t j = j0; j < j1; ++j) {
      std::memset(out + (j - j0) * rowStep, 0, 4 * static_cast<std::size_t>(g_.outputWidth));
      const ColumnRange covered = CoveredColumns(g_, j);
      if (covered.Empty()) continue;
      lo = std::min(lo, covered.begin);
      hi = std::max(hi, covered.end);
    }
    for (std::int32_t i0 = lo; i0 < hi; i0 += kTileColumns)
      RenderTile({i0, std::min(i0 + kTileColumns, hi), j0, j1}, out, rowStep, scratch);
  }

 private:
  void RenderTile(const Tile& t, std::uint8_t* out, std::ptrdiff_t rowStep, Scratch& scratch) const {
    const double a = plan_.a, b = plan_.b;
    const std::int64_t shiftFirst = static_cast<std::int64_t>(std::floor(a * t.j0));
    const std::int64_t shiftLast = static_cast<std::int64_t>(std::floor(a * (t.j1 - 1)));
    const std::int64_t kLo = t.i0 + std::min(shiftFirst, shiftLast) - kSharpBefore;
    const std::int64_t kHi = t.i1 - 1 + std::max(shiftFirst, shiftLast) + (kSharpTaps - kSharpBefore);
    const std::int64_t columns = kHi - kLo;
    const std::int64_t rows = t.j1 - t.j0;
    const std::int64_t depth = rows + kSharpTaps - 1;  // T1 pixels each column needs

    // Pass 1: T1, column by column as pass 2 reads it; each row l of Q serves the columns
    // whose window holds it.
    scratch.lStart.resize(static_cast<std::size_t>(columns));
    scratch.t1.assign(static_cast<std::size_t>(columns * depth), Pair{});
    std::int64_t lMin = INT64_MAX, lMax = INT64_MIN;
    // A column's shift depends on the column alone, so that every tile and band sees the same.
    scratch.columnTaps.resize(static_cast<std::size_t>(columns));
    for (std::int64_t k = 0; k < columns; ++k) {
      scratch.columnTaps[static_cast<std::size_t>(k)] = TapAt(plan_.y0 + b * static_cast<double>(kLo + k));
      const std::int64_t start = scratch.columnTaps[static_cast<std::size_t>(k)].whole + t.j0 - kSharpBefore;
      scratch.lStart[static_cast<std::size_t>(k)] = start;
      lMin = std::min(lMin, start);
      lMax = std::max(lMax, start + depth - 1);
    }
    for (std::int64_t l = lMin; l <= lMax; ++l) {
      std::int64_t kA = columns, kB = -1;
      for (std::int64_t k = 0; k < columns; ++k) {
        const std::int64_t start = scratch.lStart[static_cast<std::size_t>(k)];
        if (l >= start && l < start + depth) {
          kA = std::min(kA, k);
          kB = k;
        }
      }
      if (kB < kA) continue;
      const Tap tap = TapAt(rowShift_ + a * static_cast<double>(l));
      // Q's pixels from (first tap of column kA) to (last tap of column kB), as pairs.
      const std::int64_t firstX = tap.whole + kLo + kA - kSharpBefore;
      const std::int64_t count = kB - kA + kSharpTaps;
      scratch.line.assign(static_cast<std::size_t>(count), Pair{});
      for (std::int64_t x = 0; x < count; ++x) {
        std::int16_t v[4];
        reader_.Load(firstX + x, l, v);
        PutPixel(scratch.line.data(), x, v, count);
      }
      for (std::int64_t k = kA; k <= kB; ++k) {
        Pair* column = scratch.t1.data() + k * depth;
        PutSums(column, l - scratch.lStart[static_cast<std::size_t>(k)], Dot(scratch.line.data() + (k - kA), tap.weights),
                depth);
      }
    }

    // Pass 2: T2 along T1's columns, into rows of pairs for pass 3.
    scratch.t2.assign(static_cast<std::size_t>(rows * columns), Pair{});
    for (std::int64_t k = 0; k < columns; ++k) {
      const Tap& tap = scratch.columnTaps[static_cast<std::size_t>(k)];
      const Pair* column = scratch.t1.data() + k * depth;
      for (std::int64_t r = 0; r < rows; ++r)
        PutSums(scratch.t2.data() + r * columns, k, Dot(column + r, tap.weights), columns);
    }

    // Pass 3: the output along T2's rows, in each row's covered columns.
    const bool alpha = source_.pixelBytes == 4;
    for (std::int32_t j = t.j0; j < t.j1; ++j) {
      const ColumnRange span = Intersect(CoveredColumns(g_, j), ColumnRange{t.i0, t.i1});
      if (span.Empty()) continue;
      const Tap tap = TapAt(a * j);
      const Pair* row = scratch.t2.data() + (j - t.j0) * columns;
      std::uint8_t* pixels = out + (j - t.j0) * rowStep;
      for (std::int32_t i = span.begin; i < span.end; ++i)
        StorePixel(Dot(row + (i + tap.whole - kSharpBefore - kLo), tap.weights), alpha, pixels + 4 * static_cast<std::size_t>(i));
    }
  }

  const SourceView& source_;
  const RotationGeometry& g_;
  const SharpPlan plan_;
  const QuarterReader reader_;
  const double rowShift_;
};

}  // namespace

void RenderSharpRows(const SourceView& source, const RotationGeometry& g, std::int32_t first, std::int32_t count,
                     std::uint8_t* out, std::ptrdiff_t rowStep) {
  if (count <= 0) return;
  const SharpRenderer renderer(source, g);
  const int bands = static_cast<int>((count + kTileRows - 1) / kTileRows);
  RunParallel(ThreadBudget(), bands, [&](int band) {
    thread_local Scratch scratch;
    const std::int32_t j0 = first + band * kTileRows;
    const std::int32_t j1 = std::min(j0 + kTileRows, first + count);
    renderer.RenderBand(j0, j1, out + (j0 - first) * rowStep, rowStep, scratch);
  });
}
