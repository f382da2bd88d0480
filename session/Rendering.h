#pragma once
// The picture as turned, for whoever shows or writes it: the window, the saves and
// spindra-cli all take its pixels here. Setting it up computes only its geometry; its pixels
// are made as they are asked for: the ones the screen shows (Pick), band after band (Bands),
// or all of them, at once (Whole) or on a worker while the window is idle (StartWhole). Every
// road gives the same bytes, those of the engine (imaging/Rotate.h).
//
// Used from one thread, its owner's; only its worker runs beside it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "imaging/Interpolation.h"
#include "imaging/RotateGeometry.h"
#include "imaging/RotatePick.h"
#include "imaging/SizeRule.h"
#include "platform/Bitmap.h"
#include "session/detail/WholeWorker.h"

// How the source is turned. Comparing two tells whether a rendering still applies.
struct RenderSettings {
  double angle = 0.0;  // radians, counter-clockwise as displayed
  SizeRule sizeRule = SizeRule::Grow;
  // How the whole rendering and its bands read the source. Pixels picked for the screen
  // before the whole rendering is in hand are always bilinear: the quick road while turning.
  Interpolation interpolation = Interpolation::Bilinear;
  // The whole rendering will not be asked for: a writer takes its rows as they are made
  // (spindra-cli), so only the rows such a save holds at once must fit in memory, not the whole
  // turned picture. Whole() then still refuses where the whole does not fit.
  bool streamed = false;
};

enum class RenderingState {
  kEmpty,    // no picture, or none set up yet
  kPending,  // the geometry is known; pixels are made as they are asked for
  kWhole,    // the whole rendering is in hand
};

// What Set made of a request.
enum class RenderingChange {
  kFailed,     // no rendering can be made (no readable source, an angle that is not finite, an
               // output larger than any bitmap, no memory for the converted source)
  kTooLarge,   // the output would not fit this machine's memory (the reason is recorded)
  kUnchanged,  // the rendering in hand already is this one
  kChanged,    // a new rendering; whatever was made of the old one is let go
};

// Rows [top, top + rows) of the rendering, counted from the top; 4-byte pixels B, G, R, A,
// row top at `pixels`, each next row down `stride` bytes further on (negative when the rows lie
// bottom-up in memory). Valid only during the call that hands it over.
struct RenderedBand {
  std::int32_t top = 0, rows = 0;
  const std::uint8_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;
};

// True when the rows a streamed save of a width x height turn holds at once (a round being
// encoded and the next made ahead) fit in memory at `bitsPerSample`; a refusal says why.
bool StreamedRowsFit(std::int32_t width, std::int32_t height, int bitsPerSample = 8);

class Rendering {
 public:
  Rendering();
  ~Rendering();
  Rendering(const Rendering&) = delete;
  Rendering& operator=(const Rendering&) = delete;

  // Sets up the rendering of `source` turned by `settings`, without rendering. On kFailed and
  // kTooLarge (the turned picture, or for a streamed one the rows a save holds at once, would
  // not fit in memory) nothing else changes: the rendering in hand stays (and is what is shown), and
  // TooLarge() tells the second apart until the next change.
  RenderingChange Set(const Bitmap* source, const RenderSettings& settings);
  // Lets go of the picture, waiting until the worker has: call it before the source is replaced
  // or freed.
  void Close();

  RenderingState State() const;
  // The last settings asked for were refused as too large for this machine's memory; the
  // rendering in hand is the one before them. Whole() and Bands() refuse while this holds.
  bool TooLarge() const { return tooLarge_; }
  // The output size, start and steps; all zero while empty.
  const RotationGeometry& Geometry() const { return geometry_; }
  std::int32_t Width() const { return geometry_.outputWidth; }
  std::int32_t Height() const { return geometry_.outputHeight; }
  // How the source is read; with Geometry(), all a turn of the source at another depth needs.
  Interpolation InterpolationUsed() const { return interpolation_; }
  // True when every output pixel lies on the source (nothing uncovered, so nothing left
  // transparent by the turn itself). False while empty.
  bool CoversEveryPixel() const;

  // The pixels at every crossing of `columns` (from the left) and `rows` (from the bottom),
  // each inside the output; rows[k] goes to out + k * outStride, one 4-byte pixel per column.
  // From the whole rendering when it is in hand, else rendered alone, with the same bytes.
  // Safe from several threads at once; not while empty.
  void Pick(std::span<const std::int32_t> columns, std::span<const std::int32_t> rows, std::uint8_t* out,
            std::ptrdiff_t outStride) const;
  // The same for the source turned by `geometry` instead (another angle of the same source, as
  // a drag shows it while the pointer moves): rendered alone, bilinear, from the prepared source.
  // False, writing nothing, when no source is prepared (empty, or only the whole rendering kept)
  // or `geometry` is not of this source's size.
  bool PickTurned(const RotationGeometry& geometry, std::span<const std::int32_t> columns,
                  std::span<const std::int32_t> rows, std::uint8_t* out, std::ptrdiff_t outStride) const;

  // Hands the rendering to `sink` band by band, top first, each band rendered just before
  // (or read from the whole rendering when it is in hand). `sink` returns false to stop.
  // False when stopped, when there is no rendering, or when a band's memory cannot be had.
  bool Bands(const std::function<bool(const RenderedBand&)>& sink) const;
  // Rows [top, top + rows) of the rendering (counted from the top, inside it), 4-byte pixels,
  // row top at `out` and each next row down `down` bytes further on: read from the whole
  // rendering when it is in hand, else rendered now, on the calling thread's ThreadBudget().
  // Not while empty or too large.
  void RenderRows(std::int32_t top, std::int32_t rows, std::uint8_t* out, std::ptrdiff_t down) const;
  // True when no pixel of the rendering has alpha below 255, found without rendering where
  // the geometry tells (an uncovered pixel is transparent; a bilinear turn of an opaque source
  // that covers every pixel is opaque), else by rendering it band by band. False while empty.
  bool Opaque(int threads) const;
  // The whole rendering, made now (or waited for from the worker) when not in hand yet: a
  // 32-bit bottom-up bitmap of Width() x Height(). Null when none can be made.
  const Bitmap* Whole();
  // Starts the whole rendering on the worker when it is not in hand nor under way; `finished`
  // is called on the worker's thread once it is ready, and the owner then calls
  // AcceptFinished on its own thread.
  void StartWhole(std::function<void()> finished);
  // Takes a whole rendering the worker finished, if it is still the current one.
  void AcceptFinished();
  // Stops the worker (waiting for it) and keeps everything else.
  void Stop() { worker_.Stop(); }
  // Lets go of the source while keeping the whole rendering, so that the source can be freed
  // before a save (spindra-cli). Whatever needs the source again starts afresh with Set.
  void KeepWholeOnly();

 private:
  bool PrepareSource(const Bitmap& source);

  std::shared_ptr<const PickSource> source_;
  const std::uint8_t* sourcePixels_ = nullptr;  // the pixels source_ was prepared from
  RotationGeometry geometry_;
  Interpolation interpolation_ = Interpolation::Bilinear;
  bool set_ = false;
  bool tooLarge_ = false;
  BitmapPtr whole_;
  std::uint64_t id_ = 1;       // counts the renderings set up
  std::uint64_t started_ = 0;  // the last id handed to the worker
  WholeWorker worker_;
};
