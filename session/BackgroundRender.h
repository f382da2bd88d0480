#pragma once
// One worker thread that makes whole renderings a band of rows at a time, so that a newer
// request gives up an older one between two bands, and so that the screen's own work gets the
// cores first (see ForegroundWork).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "imaging/RotatePick.h"
#include "platform/Bitmap.h"

class BackgroundRender {
 public:
  // `finished` is called on the worker thread when a rendering is ready to be taken; it should
  // only pass the news on to the owner's thread.
  explicit BackgroundRender(std::function<void()> finished);
  ~BackgroundRender();
  BackgroundRender(const BackgroundRender&) = delete;
  BackgroundRender& operator=(const BackgroundRender&) = delete;

  // Renders `geometry` of `source` as request `id` (non-zero), giving up any other. `spare`,
  // a rendering no longer shown, lends its memory when it has the right size.
  void Start(std::uint64_t id, std::shared_ptr<const PickSource> source, const RotationGeometry& geometry,
             BitmapPtr spare);
  // Gives up whatever is queued, being rendered or finished and not taken, without waiting.
  void Cancel();
  // Cancel, then waits until the worker has let go of its source.
  void Stop();
  // The finished rendering of request `id`, or null. With `wait` it first waits while that
  // request is queued or being rendered.
  BitmapPtr Take(std::uint64_t id, bool wait);

 private:
  struct Job {
    std::uint64_t id = 0;
    std::shared_ptr<const PickSource> source;
    RotationGeometry geometry;
  };
  void Main();
  // Renders the queued request; `lock` holds mutex_ and is let go while rendering.
  void RunQueued(std::unique_lock<std::mutex>& lock);
  // The rendering, or as much of it as was made before it was given up (`complete` false).
  BitmapPtr Render(const Job& job, BitmapPtr memory, bool& complete);
  bool InHand(std::uint64_t id) const;  // with mutex_ held
  void GiveUpLocked();                  // Cancel's work, with mutex_ held

  std::function<void()> finished_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<Job> queued_;
  std::uint64_t running_ = 0;        // the id being rendered, 0 for none
  std::atomic<std::uint64_t> wanted_{0};  // the id still wanted; any other is given up
  std::uint64_t resultId_ = 0;
  BitmapPtr result_;
  BitmapPtr spare_;
  bool stop_ = false;
  std::thread worker_;
};
