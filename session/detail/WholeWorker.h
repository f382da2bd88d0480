#pragma once
// The one thread on which a Rendering makes its whole picture while the window is idle, a band
// of rows at a time, so that a newer request gives up an older one between two bands and the
// screen's own work gets the cores first (see ForegroundWork).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "imaging/Interpolation.h"
#include "imaging/RotatePick.h"
#include "platform/Bitmap.h"

class WholeWorker {
 public:
  // Renders on the thread of `render`; the thread is started on the first request.
  using RenderFn = std::function<BitmapPtr(const PickSource&, const RotationGeometry&, Interpolation,
                                           const std::function<bool()>& goOn)>;
  explicit WholeWorker(RenderFn render) : render_(std::move(render)) {}
  ~WholeWorker();
  WholeWorker(const WholeWorker&) = delete;
  WholeWorker& operator=(const WholeWorker&) = delete;

  // Renders `geometry` of `source` as request `id` (non-zero), giving up any other; `finished`
  // is called on the worker thread when it is ready to be taken.
  void Start(std::uint64_t id, std::shared_ptr<const PickSource> source, const RotationGeometry& geometry,
             Interpolation interpolation, std::function<void()> finished);
  // Gives up whatever is queued, being rendered or finished and not taken, without waiting.
  void Cancel();
  // Cancel, then waits until the worker has let go of its source and called nobody back.
  void Stop();
  // True while request `id` is queued or being rendered.
  bool InHand(std::uint64_t id);
  // The finished rendering of request `id`, or null. With `wait` it first waits while that
  // request is queued or being rendered.
  BitmapPtr Take(std::uint64_t id, bool wait);

 private:
  struct Job {
    std::uint64_t id = 0;
    std::shared_ptr<const PickSource> source;
    RotationGeometry geometry;
    Interpolation interpolation = Interpolation::Bilinear;
    std::function<void()> finished;
  };
  void Main();
  // Renders the queued request; `lock` holds mutex_ and is let go while rendering.
  void RunQueued(std::unique_lock<std::mutex>& lock);
  bool InHandLocked(std::uint64_t id) const;
  void GiveUpLocked();

  RenderFn render_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<Job> queued_;
  std::uint64_t running_ = 0;            // the id being rendered, 0 for none
  std::atomic<std::uint64_t> wanted_{0};  // the id still wanted; any other is given up
  std::uint64_t resultId_ = 0;
  BitmapPtr result_;
  bool stop_ = false;
  bool started_ = false;
  std::thread thread_;
};
