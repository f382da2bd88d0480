#include "session/Rendering.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "imaging/BitmapOps.h"
#include "platform/PictureLimit.h"
#include "platform/RowBands.h"
#include "platform/ThreadBudget.h"

namespace {

// The worker's bands: a few milliseconds of work on all cores, the longest a newer request or
// the screen waits, and long enough that the threads' meeting after each band costs little.
constexpr std::int64_t kWorkerBandPixels = 1 << 22;
// The bands Bands renders into memory of its own: 4 MB each, so that a streamed save never
// holds more than one of them.
constexpr std::int64_t kStreamBandPixels = 1 << 20;

// What a streamed save holds of the turned picture at once: a round of rows being encoded and
// the next one made ahead, each of up to this many bytes of 8-bit pixels (a writer's round)...
constexpr std::int64_t kStreamedRoundBytes = std::int64_t{32} << 20;
// ...but at least a band of this many rows a thread (a JPEG band is whole rows of blocks).
constexpr std::int64_t kStreamedBandRows = 16;

// Where a band goes: its top row, and the bytes from one row to the next one down.
struct BandMemory {
  std::uint8_t* top = nullptr;
  std::ptrdiff_t down = 0;
};

// The band loop every road to the whole output takes: the rows of `g` in bands of about
// `bandPixels`, top band first, each rendered into the memory `place` gives it and then handed
// to `sink`. `goOn` is asked before each band. False when `goOn` or `sink` stopped it, or a
// band had no memory.
bool RenderBands(const PickSource& source, const RotationGeometry& g, Interpolation interpolation, std::int64_t bandPixels,
                 const std::function<BandMemory(std::int32_t top, std::int32_t rows)>& place,
                 const std::function<bool(const RenderedBand&)>& sink, const std::function<bool()>& goOn) {
  const RowBands bands = SplitRows(g.outputHeight, g.outputWidth, bandPixels);
  for (int b = 0; b < bands.Count(); ++b) {
    if (goOn && !goOn()) return false;
    const std::int32_t top = bands.First(b), rows = bands.Size(b);
    const BandMemory memory = place(top, rows);
    if (!memory.top) return false;
    // The engine counts rows from the bottom: the band's lowest row first, each next one up.
    const std::int32_t lowest = g.outputHeight - top - rows;
    RotateRowsInto(source, g, lowest, rows, memory.top + static_cast<std::ptrdiff_t>(rows - 1) * memory.down,
                   -memory.down, interpolation);
    if (sink && !sink(RenderedBand{top, rows, memory.top, memory.down})) return false;
  }
  return true;
}

// A 32-bit bottom-up bitmap of the output size from the buffer pool, every byte rendered in
// bands of about `bandPixels`; null when it cannot be had or `goOn` gave it up.
BitmapPtr RenderWhole(const PickSource& source, const RotationGeometry& g, Interpolation interpolation, std::int64_t bandPixels,
                      const std::function<bool()>& goOn) {
  // Every byte is written, so the block need not be cleared: usually it is faulted in already
  // by an earlier rendering of about its size.
  BitmapPtr output = CreatePooledBitmap(g.outputWidth, g.outputHeight, 32);
  if (!output) return nullptr;
  output->topDown = false;
  Bitmap& out = *output;
  const auto place = [&out](std::int32_t top, std::int32_t) {
    return BandMemory{out.RowFromBottom(out.height - 1 - top), -static_cast<std::ptrdiff_t>(out.stride)};
  };
  if (!RenderBands(source, g, interpolation, bandPixels, place, nullptr, goOn)) return nullptr;
  return output;
}

// The window's worker makes way for the screen: it waits between bands while the screen is
// being composed, and gives up once a newer rendering is wanted.
BitmapPtr RenderWholeBehindTheScreen(const PickSource& source, const RotationGeometry& g, Interpolation interpolation,
                                     const std::function<bool()>& wanted) {
  const auto goOn = [&] {
    while (ForegroundWork::Busy() && wanted()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return wanted();
  };
  return RenderWhole(source, g, interpolation, kWorkerBandPixels, goOn);
}

}  // namespace

// Each row held is counted at the cost of a whole picture's pixel (platform/PictureLimit.h):
// far more than a row window takes, which leaves room for the writer's own rows and pieces.
bool StreamedRowsFit(std::int32_t width, std::int32_t height, int bitsPerSample) {
  const std::int64_t wide = std::max<std::int32_t>(width, 1);
  const std::int64_t round = std::max(kStreamedRoundBytes / (4 * wide), kStreamedBandRows * ThreadBudget());
  return PictureFitsOrSay("the turned picture, made band by band,", width, std::min<std::int64_t>(height, 2 * round),
                          bitsPerSample);
}

Rendering::Rendering() : worker_(RenderWholeBehindTheScreen) {}

Rendering::~Rendering() { worker_.Stop(); }

bool Rendering::PrepareSource(const Bitmap& source) {
  auto prepared = std::make_shared<PickSource>();
  if (!prepared->Prepare(source)) return false;
  source_ = std::move(prepared);
  sourcePixels_ = source.pixels.data();
  return true;
}

RenderingChange Rendering::Set(const Bitmap* source, const RenderSettings& settings) {
  if (!source || !IsReadableSource(*source)) return RenderingChange::kFailed;
  RotationGeometry g;
  if (!ComputeRotationGeometry(source->width, source->height, settings.angle, settings.sizeRule, &g))
    return RenderingChange::kFailed;
  if (settings.streamed ? !StreamedRowsFit(g.outputWidth, g.outputHeight) : !TurnedPictureFits(g.outputWidth, g.outputHeight)) {
    tooLarge_ = true;
    return RenderingChange::kTooLarge;
  }
  const bool sameSource = source_ && source_->Original() == source && sourcePixels_ == source->pixels.data();
  if (!sameSource && !PrepareSource(*source)) return RenderingChange::kFailed;
  tooLarge_ = false;
  if (sameSource && set_ && g == geometry_ && settings.interpolation == interpolation_) return RenderingChange::kUnchanged;
  // The whole rendering shown so far goes back to the pool at once: the screen picks the new
  // one's pixels alone until its own whole rendering is made.
  worker_.Cancel();
  whole_.reset();
  geometry_ = g;
  interpolation_ = settings.interpolation;
  set_ = true;
  ++id_;
  return RenderingChange::kChanged;
}

void Rendering::Close() {
  worker_.Stop();
  source_.reset();
  sourcePixels_ = nullptr;
  whole_.reset();
  geometry_ = RotationGeometry{};
  set_ = false;
  tooLarge_ = false;
  ++id_;
}

void Rendering::KeepWholeOnly() {
  worker_.Stop();
  source_.reset();
  sourcePixels_ = nullptr;
}

RenderingState Rendering::State() const {
  if (!set_) return RenderingState::kEmpty;
  if (whole_) return RenderingState::kWhole;
  return source_ ? RenderingState::kPending : RenderingState::kEmpty;
}

void Rendering::Pick(std::span<const std::int32_t> columns, std::span<const std::int32_t> rows, std::uint8_t* out,
                     std::ptrdiff_t outStride) const {
  if (!whole_) {
    RotatePicked(*source_, geometry_, columns, rows, out, outStride);
    return;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::uint8_t* row = whole_->RowFromBottom(rows[k]);
    std::uint8_t* to = out + static_cast<std::ptrdiff_t>(k) * outStride;
    for (std::size_t m = 0; m < columns.size(); ++m)
      std::memcpy(to + 4 * m, row + 4 * static_cast<std::size_t>(columns[m]), 4);
  }
}

bool Rendering::PickTurned(const RotationGeometry& geometry, std::span<const std::int32_t> columns,
                           std::span<const std::int32_t> rows, std::uint8_t* out, std::ptrdiff_t outStride) const {
  if (!set_ || !source_ || geometry.sourceWidth != source_->Width() || geometry.sourceHeight != source_->Height())
    return false;
  RotatePicked(*source_, geometry, columns, rows, out, outStride);
  return true;
}

bool Rendering::Bands(const std::function<bool(const RenderedBand&)>& sink) const {
  if (State() == RenderingState::kEmpty || tooLarge_) return false;
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(geometry_.outputWidth);
  if (whole_) {
    const Bitmap& whole = *whole_;
    const std::ptrdiff_t down = whole.topDown ? static_cast<std::ptrdiff_t>(whole.stride)
                                              : -static_cast<std::ptrdiff_t>(whole.stride);
    const RowBands bands = SplitRows(whole.height, whole.width, kStreamBandPixels);
    for (int b = 0; b < bands.Count(); ++b) {
      const std::int32_t top = bands.First(b);
      if (!sink(RenderedBand{top, bands.Size(b), whole.RowFromBottom(whole.height - 1 - top), down})) return false;
    }
    return true;
  }
  const RowBands bands = SplitRows(geometry_.outputHeight, geometry_.outputWidth, kStreamBandPixels);
  PixelBuffer memory;
  if (!memory.AllocatePooled(rowBytes * static_cast<std::size_t>(bands.rowsPerBand))) return false;
  const auto place = [&](std::int32_t, std::int32_t) {
    return BandMemory{memory.data(), static_cast<std::ptrdiff_t>(rowBytes)};
  };
  return RenderBands(*source_, geometry_, interpolation_, kStreamBandPixels, place, sink, nullptr);
}

void Rendering::RenderRows(std::int32_t top, std::int32_t rows, std::uint8_t* out, std::ptrdiff_t down) const {
  if (rows <= 0) return;
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(geometry_.outputWidth);
  if (whole_) {
    for (std::int32_t r = 0; r < rows; ++r)
      std::memcpy(out + static_cast<std::ptrdiff_t>(r) * down, whole_->RowFromBottom(whole_->height - 1 - top - r), rowBytes);
    return;
  }
  // The engine counts rows from the bottom: the lowest row first, each next one up.
  const std::int32_t lowest = geometry_.outputHeight - top - rows;
  RotateRowsInto(*source_, geometry_, lowest, rows, out + static_cast<std::ptrdiff_t>(rows - 1) * down, -down,
                 interpolation_);
}

bool Rendering::CoversEveryPixel() const {
  if (State() == RenderingState::kEmpty) return false;
  for (std::int32_t j = 0; j < geometry_.outputHeight; ++j) {
    const ColumnRange covered = CoveredColumns(geometry_, j);
    if (covered.begin != 0 || covered.end != geometry_.outputWidth) return false;
  }
  return true;
}

bool Rendering::Opaque(int threads) const {
  if (State() == RenderingState::kEmpty) return false;
  if (whole_) return IsFullyOpaque(*whole_, threads);
  if (!CoversEveryPixel()) return false;
  if (interpolation_ == Interpolation::Bilinear &&
      (source_->PixelBytes() == 3 ||
       (source_->Original()->format == kBgra8 && IsFullyOpaque(*source_->Original(), threads))))
    return true;
  bool opaque = true;
  const bool rendered = Bands([&](const RenderedBand& band) {
    for (std::int32_t r = 0; r < band.rows && opaque; ++r) {
      const std::uint8_t* row = band.pixels + static_cast<std::ptrdiff_t>(r) * band.stride;
      for (std::int32_t x = 0; x < geometry_.outputWidth; ++x)
        if (row[4 * static_cast<std::size_t>(x) + 3] != 0xFF) {
          opaque = false;
          break;
        }
    }
    return opaque;
  });
  return opaque && rendered;
}

const Bitmap* Rendering::Whole() {
  if (State() == RenderingState::kEmpty || tooLarge_) return nullptr;
  if (whole_) return whole_.get();
  // Under way on the worker: waited for; else made here, in one band, with nothing to make way
  // for.
  whole_ = worker_.Take(id_, true);
  const std::int64_t everything = std::int64_t{geometry_.outputWidth} * geometry_.outputHeight;
  if (!whole_ && source_) whole_ = RenderWhole(*source_, geometry_, interpolation_, everything, nullptr);
  return whole_.get();
}

void Rendering::StartWhole(std::function<void()> finished) {
  if (State() != RenderingState::kPending || tooLarge_ || started_ == id_) return;
  started_ = id_;
  worker_.Start(id_, source_, geometry_, interpolation_, std::move(finished));
}

void Rendering::AcceptFinished() {
  BitmapPtr rendering = worker_.Take(id_, false);
  if (rendering && !whole_) whole_ = std::move(rendering);
}
