// The sharp interpolation, fast form: the three shear passes of detail/SharpPlan.h, made for
// tiles of the output so that what a tile needs stays in the cache and bands of rows can be
// made alone.
//
// Samples between the passes are colour premultiplied by alpha, in 16-bit integers with six
// fraction bits (255 is 16320), which leaves room for the ringing of the filter; the weights
// have 14 fraction bits and sum to exactly 1, so a flat area stays exactly flat. Each pass sums
// its 12 taps in 32 bits and rounds once; the output is rounded to 8 bits once, at the end.
// The arithmetic is integer throughout, so every thread count, and the vector loop beside the
// portable one (detail/SharpKernels.h), give the same bytes.
//
// A 16-bit source goes the same way in single floats (Float16), which hold its samples'
// precision through the passes; only the arithmetic of samples differs between the two.

#include "imaging/detail/RotateSharp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/CpuFeatures.h"
#include "imaging/detail/SharpKernels.h"
#include "imaging/detail/SharpPlan.h"
#include "platform/ThreadBudget.h"
#include "platform/WorkerPool.h"

namespace {

constexpr std::int32_t kOpaque = 255 * 64;
constexpr std::int32_t kTileRows = 64;
constexpr std::int32_t kTileColumns = 256;
constexpr int kPairs = kSharpTaps / 2;

using Pair = SharpPair;

// Weights for a position n + t, in 14 fraction bits summing to exactly 1 << 14.
SharpPairWeights PairWeightsAt(double t) {
  double real[kSharpTaps];
  SharpWeights(t, real);
  std::int32_t q[kSharpTaps];
  std::int32_t sum = 0;
  int largest = 0;
  for (int m = 0; m < kSharpTaps; ++m) {
    q[m] = static_cast<std::int32_t>(std::lround(real[m] * (1 << kSharpFractionBits)));
    sum += q[m];
    if (std::abs(q[m]) > std::abs(q[largest])) largest = m;
  }
  q[largest] += (1 << kSharpFractionBits) - sum;
  SharpPairWeights pw;
  for (int p = 0; p < kPairs; ++p)
    for (int c = 0; c < 4; ++c) {
      pw.w[p][2 * c] = static_cast<std::int16_t>(q[2 * p]);
      pw.w[p][2 * c + 1] = static_cast<std::int16_t>(q[2 * p + 1]);
    }
  return pw;
}


inline std::int16_t Saturate(std::int32_t x) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(x, -32768, 32767));
}

// Four 16-bit samples in one word, channel 0 lowest: built in registers, so that no store of
// single samples has to be read back as one word.
inline std::uint64_t Packed(std::int32_t c0, std::int32_t c1, std::int32_t c2, std::int32_t c3) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(c0)) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(c1)) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(c2)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(c3)) << 48;
}

inline std::int32_t Channel(std::uint64_t packed, int c) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> (16 * c)));
}

// The taps starting at `line`: pairs line[0], line[2], ..., rounded and saturated.
inline std::uint64_t Dot(const Pair* line, const SharpPairWeights& w) {
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (int p = 0; p < kPairs; ++p)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(line[2 * p].v)),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(w.w[p]))));
  acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kSharpFractionBits - 1))), kSharpFractionBits);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packs_epi32(acc, acc)));
#else
  std::int32_t s[4] = {0, 0, 0, 0};
  for (int p = 0; p < kPairs; ++p)
    for (int c = 0; c < 4; ++c)
      s[c] += line[2 * p].v[2 * c] * w.w[p][2 * c] + line[2 * p].v[2 * c + 1] * w.w[p][2 * c + 1];
  for (int c = 0; c < 4; ++c) s[c] = Saturate((s[c] + (1 << (kSharpFractionBits - 1))) >> kSharpFractionBits);
  return Packed(s[0], s[1], s[2], s[3]);
#endif
}

// Pixel e of a line held as pairs: the first half of pair e and the second of pair e - 1.
// Pixels are put in ascending order: putting pixel e clears the second half of pair e, which
// pixel e + 1 fills.
inline void PutPixel(Pair* line, std::int64_t e, std::uint64_t packed) {
#if defined(__SSE2__)
  const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(packed)), zero = _mm_setzero_si128();
  _mm_store_si128(reinterpret_cast<__m128i*>(line[e].v), _mm_unpacklo_epi16(x, zero));
  if (e > 0) {
    __m128i* before = reinterpret_cast<__m128i*>(line[e - 1].v);
    _mm_store_si128(before, _mm_or_si128(_mm_load_si128(before), _mm_unpacklo_epi16(zero, x)));
  }
#else
  for (int c = 0; c < 4; ++c) {
    line[e].v[2 * c] = static_cast<std::int16_t>(packed >> (16 * c));
    line[e].v[2 * c + 1] = 0;
  }
  if (e > 0)
    for (int c = 0; c < 4; ++c) line[e - 1].v[2 * c + 1] = static_cast<std::int16_t>(packed >> (16 * c));
#endif
}

// A whole line of `count` pixels as pairs; the last pair's second half is cleared.
void MakePairs(const std::uint64_t* pixels, std::int64_t count, Pair* line) {
  std::int64_t e = 0;
#if defined(__SSE2__)
  for (; e + 1 < count; ++e) {
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + e));
    _mm_store_si128(reinterpret_cast<__m128i*>(line[e].v), _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8)));
  }
#endif
  for (; e < count; ++e) PutPixel(line, e, pixels[e]);
}

inline std::uint64_t LoadPremultiplied(const std::uint8_t* p, bool alpha) {
  if (!alpha) return Packed(p[0] * 64, p[1] * 64, p[2] * 64, kOpaque);
  const std::int32_t a = p[3];
  if (a == 255) return Packed(p[0] * 64, p[1] * 64, p[2] * 64, kOpaque);
  const auto times = [a](std::int32_t c) { return (c * a * 128 + 255) / 510; };
  return Packed(times(p[0]), times(p[1]), times(p[2]), a * 64);
}

inline std::uint8_t Clamp8(std::int32_t x) { return static_cast<std::uint8_t>(std::clamp<std::int32_t>(x, 0, 255)); }

// Back to straight alpha, rounded to 8 bits.
inline void StorePixel(std::uint64_t s, bool alpha, std::uint8_t* out) {
  const std::int32_t a16 = Channel(s, 3);
  if (!alpha || a16 == kOpaque) {
#if defined(__SSE2__)
    const __m128i x = _mm_srai_epi16(_mm_adds_epi16(_mm_cvtsi64_si128(static_cast<long long>(s)), _mm_set1_epi16(32)), 6);
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
    const std::uint32_t word = bytes | 0xFF000000u;
    std::memcpy(out, &word, 4);
#else
    for (int c = 0; c < 3; ++c) out[c] = Clamp8((Channel(s, c) + 32) >> 6);
    out[3] = 255;
#endif
    return;
  }
  const std::uint8_t a = Clamp8((a16 + 32) >> 6);
  if (a == 0) {
    std::memset(out, 0, 4);
    return;
  }
  const std::int32_t divisor = std::clamp<std::int32_t>(a16, 1, kOpaque);
  for (int c = 0; c < 3; ++c) {
    const std::int32_t v = Channel(s, c);
    out[c] = v <= 0 ? 0 : Clamp8((2 * v * 255 + divisor) / (2 * divisor));
  }
  out[3] = a;
}

SharpRunKernel ChooseRunKernel() { return UseAvx2Kernels() ? SharpRunAvx2 : SharpRunPortable; }

// The 8-bit sources' arithmetic: 16-bit fixed point between the passes, pairs of pixels in a
// line, the vector loop where the processor has it.
struct Fixed8 {
  using Line = SharpPair;
  using Value = std::uint64_t;
  using Weights = SharpPairWeights;
  using Run = SharpRunKernel;
  static constexpr int kOutputBytes = 4;
  static Weights WeightsAt(double t) { return PairWeightsAt(t); }
  static Run ChooseRun() { return ChooseRunKernel(); }
  static Value Load(const std::uint8_t* p, bool alpha) { return LoadPremultiplied(p, alpha); }
  static void MakeLine(const Value* pixels, std::int64_t count, Line* line) { MakePairs(pixels, count, line); }
  static void Put(Line* line, std::int64_t e, Value v) { PutPixel(line, e, v); }
  static void Store(Value v, bool alpha, std::uint8_t* out) { StorePixel(v, alpha, out); }
};

// The 16-bit sources' arithmetic: single floats between the passes (B, G, R premultiplied
// by alpha, and alpha, 0 to 65535), rounded to 16 bits once, at the end. Float sums of the
// same taps in the same order give the same result wherever a tile starts.
struct alignas(16) Float4 {
  float c[4];
};
struct FloatWeights {
  float w[kSharpTaps];
};

void RunFloat(const Float4* line, const FloatWeights& weights, std::int32_t count, Float4* out) {
#if defined(__SSE2__)
  __m128 w[kSharpTaps];
  for (int m = 0; m < kSharpTaps; ++m) w[m] = _mm_set1_ps(weights.w[m]);
  for (std::int32_t n = 0; n < count; ++n) {
    __m128 acc = _mm_setzero_ps();
    for (int m = 0; m < kSharpTaps; ++m) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(line[n + m].c), w[m]));
    _mm_store_ps(out[n].c, acc);
  }
#else
  for (std::int32_t n = 0; n < count; ++n) {
    Float4 acc{};
    for (int m = 0; m < kSharpTaps; ++m)
      for (int c = 0; c < 4; ++c) acc.c[c] += line[n + m].c[c] * weights.w[m];
    out[n] = acc;
  }
#endif
}

inline std::uint16_t Sample16(const std::uint8_t* p, int c) {
  std::uint16_t v;
  std::memcpy(&v, p + 2 * c, 2);
  return v;
}

inline std::uint16_t Round16(float x) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(x, 0.0f, 65535.0f)));
}

struct Float16 {
  using Line = Float4;
  using Value = Float4;
  using Weights = FloatWeights;
  using Run = void (*)(const Float4*, const FloatWeights&, std::int32_t, Float4*);
  static constexpr int kOutputBytes = 8;
  static Weights WeightsAt(double t) {
    double real[kSharpTaps];
    SharpWeights(t, real);
    Weights w;
    for (int m = 0; m < kSharpTaps; ++m) w.w[m] = static_cast<float>(real[m]);
    return w;
  }
  static Run ChooseRun() { return RunFloat; }
  static Value Load(const std::uint8_t* p, bool alpha) {
    const float a = alpha ? Sample16(p, 3) : 65535.0f;
    Value v;
    for (int c = 0; c < 3; ++c) v.c[c] = alpha ? Sample16(p, c) * a / 65535.0f : Sample16(p, c);
    v.c[3] = a;
    return v;
  }
  static void MakeLine(const Value* pixels, std::int64_t count, Line* line) {
    std::memcpy(line, pixels, sizeof(Value) * static_cast<std::size_t>(count));
  }
  static void Put(Line* line, std::int64_t e, Value v) { line[e] = v; }
  // Back to straight alpha; an alpha that rounds to 0 leaves the pixel transparent black.
  static void Store(Value v, bool alpha, std::uint8_t* out) {
    std::uint16_t s[4] = {0, 0, 0, 65535};
    if (!alpha) {
      for (int c = 0; c < 3; ++c) s[c] = Round16(v.c[c]);
    } else {
      s[3] = Round16(v.c[3]);
      if (s[3] == 0) {
        std::memset(out, 0, 8);
        return;
      }
      const float divisor = std::clamp(v.c[3], 0.5f, 65535.0f);
      for (int c = 0; c < 3; ++c) s[c] = Round16(v.c[c] * 65535.0f / divisor);
    }
    std::memcpy(out, s, 8);
  }
};

// The position's whole part and its weights.
template <typename Arithmetic>
struct Tap {
  std::int64_t whole;
  typename Arithmetic::Weights weights;
};

template <typename Arithmetic>
Tap<Arithmetic> TapAt(double position) {
  const double whole = std::floor(position);
  return {static_cast<std::int64_t>(whole), Arithmetic::WeightsAt(position - whole)};
}

// Reads Q, the quarter-turned source, with its edges repeated.
template <typename Arithmetic>
class QuarterReader {
 public:
  QuarterReader(const SourceView& s, const SharpPlan& plan) : s_(s), plan_(plan) {}
  // Pixels firstX ... firstX + count - 1 of Q's row y into `pixels`.
  using Value = typename Arithmetic::Value;
  void LoadRow(std::int64_t firstX, std::int64_t count, std::int64_t y, Value* pixels) const {
    y = std::clamp<std::int64_t>(y, 0, plan_.height - 1);
    const std::uint8_t* start = s_.Pixel(plan_.SourceU(0, y), plan_.SourceV(0, y));
    const std::ptrdiff_t step = plan_.stepXu * s_.pixelBytes + plan_.stepXv * s_.rowStep;
    const bool alpha = s_.pixelBytes == 4 || s_.pixelBytes == 8;
    // Only the ends repeat the edge; the pixels between are read without clamping.
    const std::int64_t inFirst = std::clamp<std::int64_t>(-firstX, 0, count);
    const std::int64_t inEnd = std::clamp<std::int64_t>(plan_.width - firstX, inFirst, count);
    const Value left = Arithmetic::Load(start, alpha);
    const Value right = Arithmetic::Load(start + (plan_.width - 1) * step, alpha);
    for (std::int64_t k = 0; k < inFirst; ++k) pixels[k] = left;
    const std::uint8_t* p = start + (firstX + inFirst) * step;
    for (std::int64_t k = inFirst; k < inEnd; ++k, p += step) pixels[k] = Arithmetic::Load(p, alpha);
    for (std::int64_t k = inEnd; k < count; ++k) pixels[k] = right;
  }

 private:
  const SourceView& s_;
  const SharpPlan& plan_;
};

template <typename Arithmetic>
struct Scratch {
  std::vector<typename Arithmetic::Line> t1, t2, line;
  std::vector<typename Arithmetic::Value> pixels, sums;
  std::vector<std::int64_t> lStart, firstColumn, lastColumn;
  std::vector<Tap<Arithmetic>> columnTaps;
};

struct Tile {
  std::int32_t i0, i1, j0, j1;
};

template <typename T>
T* Sized(std::vector<T>& v, std::int64_t n) {
  if (v.size() < static_cast<std::size_t>(n)) v.resize(static_cast<std::size_t>(n));
  return v.data();
}

template <typename Arithmetic>
class SharpRenderer {
  using Line = typename Arithmetic::Line;
  using Value = typename Arithmetic::Value;

 public:
  SharpRenderer(const SourceView& s, const RotationGeometry& g)
      : source_(s),
        g_(g),
        plan_(PlanSharp(g)),
        reader_(source_, plan_),
        rowShift_(plan_.x0 - plan_.a * plan_.y0),
        run_(Arithmetic::ChooseRun()) {}

  // Rows [j0, j1) into `out` (row j0) and the rows after it, `rowStep` bytes apart.
  void RenderBand(std::int32_t j0, std::int32_t j1, std::uint8_t* out, std::ptrdiff_t rowStep, Scratch<Arithmetic>& scratch) const {
    std::int32_t lo = g_.outputWidth, hi = 0;
    for (std::int32_t j = j0; j < j1; ++j) {
      std::memset(out + (j - j0) * rowStep, 0, Arithmetic::kOutputBytes * static_cast<std::size_t>(g_.outputWidth));
      const ColumnRange covered = CoveredColumns(g_, j);
      if (covered.Empty()) continue;
      lo = std::min(lo, covered.begin);
      hi = std::max(hi, covered.end);
    }
    for (std::int32_t i0 = lo; i0 < hi; i0 += kTileColumns)
      RenderTile({i0, std::min(i0 + kTileColumns, hi), j0, j1}, out, rowStep, scratch);
  }

 private:
  void RenderTile(const Tile& t, std::uint8_t* out, std::ptrdiff_t rowStep, Scratch<Arithmetic>& scratch) const {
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
    std::int64_t* lStart = Sized(scratch.lStart, columns);
    Line* t1 = Sized(scratch.t1, columns * depth);
    Tap<Arithmetic>* columnTaps = Sized(scratch.columnTaps, columns);
    std::int64_t lMin = INT64_MAX, lMax = INT64_MIN;
    // A column's shift depends on the column alone, so that every tile and band sees the same.
    for (std::int64_t k = 0; k < columns; ++k) {
      columnTaps[k] = TapAt<Arithmetic>(plan_.y0 + b * static_cast<double>(kLo + k));
      lStart[k] = columnTaps[k].whole + t.j0 - kSharpBefore;
      lMin = std::min(lMin, lStart[k]);
      lMax = std::max(lMax, lStart[k] + depth - 1);
    }
    // The columns each row of Q serves.
    scratch.firstColumn.assign(static_cast<std::size_t>(lMax - lMin + 1), columns);
    scratch.lastColumn.assign(static_cast<std::size_t>(lMax - lMin + 1), -1);
    for (std::int64_t k = 0; k < columns; ++k)
      for (std::int64_t e = 0; e < depth; ++e) {
        const std::size_t at = static_cast<std::size_t>(lStart[k] + e - lMin);
        scratch.firstColumn[at] = std::min(scratch.firstColumn[at], k);
        scratch.lastColumn[at] = std::max(scratch.lastColumn[at], k);
      }
    Value* sums = Sized(scratch.sums, std::max(columns, rows));
    for (std::int64_t l = lMin; l <= lMax; ++l) {
      const std::int64_t kA = scratch.firstColumn[static_cast<std::size_t>(l - lMin)];
      const std::int64_t kB = scratch.lastColumn[static_cast<std::size_t>(l - lMin)];
      if (kB < kA) continue;
      const Tap<Arithmetic> tap = TapAt<Arithmetic>(rowShift_ + a * static_cast<double>(l));
      // Q's pixels from (first tap of column kA) to (last tap of column kB), as pairs.
      const std::int64_t firstX = tap.whole + kLo + kA - kSharpBefore;
      const std::int64_t count = kB - kA + kSharpTaps;
      Value* pixels = Sized(scratch.pixels, count);
      Line* line = Sized(scratch.line, count);
      reader_.LoadRow(firstX, count, l, pixels);
      Arithmetic::MakeLine(pixels, count, line);
      run_(line, tap.weights, static_cast<std::int32_t>(kB - kA + 1), sums);
      for (std::int64_t k = kA; k <= kB; ++k) Arithmetic::Put(t1 + k * depth, l - lStart[k], sums[k - kA]);
    }

    // Pass 2: T2 along T1's columns, into rows of pairs for pass 3.
    Line* t2 = Sized(scratch.t2, rows * columns);
    for (std::int64_t k = 0; k < columns; ++k) {
      run_(t1 + k * depth, columnTaps[k].weights, static_cast<std::int32_t>(rows), sums);
      for (std::int64_t r = 0; r < rows; ++r) Arithmetic::Put(t2 + r * columns, k, sums[r]);
    }

    // Pass 3: the output along T2's rows, in each row's covered columns.
    const bool alpha = source_.pixelBytes == 4 || source_.pixelBytes == 8;
    for (std::int32_t j = t.j0; j < t.j1; ++j) {
      const ColumnRange span = Intersect(CoveredColumns(g_, j), ColumnRange{t.i0, t.i1});
      if (span.Empty()) continue;
      const Tap<Arithmetic> tap = TapAt<Arithmetic>(a * j);
      const Line* row = t2 + (j - t.j0) * columns;
      run_(row + (span.begin + tap.whole - kSharpBefore - kLo), tap.weights, span.end - span.begin, sums);
      std::uint8_t* pixels = out + (j - t.j0) * rowStep;
      for (std::int32_t i = span.begin; i < span.end; ++i)
        Arithmetic::Store(sums[i - span.begin], alpha, pixels + Arithmetic::kOutputBytes * static_cast<std::size_t>(i));
    }
  }

  const SourceView& source_;
  const RotationGeometry& g_;
  const SharpPlan plan_;
  const QuarterReader<Arithmetic> reader_;
  const double rowShift_;
  const typename Arithmetic::Run run_;
};

}  // namespace

void SharpRunPortable(const SharpPair* line, const SharpPairWeights& weights, std::int32_t count, std::uint64_t* out) {
  for (std::int32_t n = 0; n < count; ++n) out[n] = Dot(line + n, weights);
}

namespace {

template <typename Arithmetic>
void RenderRows(const SourceView& source, const RotationGeometry& g, std::int32_t first, std::int32_t count,
                std::uint8_t* out, std::ptrdiff_t rowStep) {
  const SharpRenderer<Arithmetic> renderer(source, g);
  const int bands = static_cast<int>((count + kTileRows - 1) / kTileRows);
  RunParallel(ThreadBudget(), bands, [&](int band) {
    thread_local Scratch<Arithmetic> scratch;
    const std::int32_t j0 = first + band * kTileRows;
    const std::int32_t j1 = std::min(j0 + kTileRows, first + count);
    renderer.RenderBand(j0, j1, out + (j0 - first) * rowStep, rowStep, scratch);
  });
}

}  // namespace

void RenderSharpRows(const SourceView& source, const RotationGeometry& g, std::int32_t first, std::int32_t count,
                     std::uint8_t* out, std::ptrdiff_t rowStep) {
  if (count <= 0) return;
  if (source.pixelBytes > 4)
    RenderRows<Float16>(source, g, first, count, out, rowStep);
  else
    RenderRows<Fixed8>(source, g, first, count, out, rowStep);
}
