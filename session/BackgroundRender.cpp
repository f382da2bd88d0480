#include "session/BackgroundRender.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/WorkerPool.h"

namespace {

// A few milliseconds of work on all cores: the longest a newer request or the screen waits,
// and long enough that the threads' meeting after each band costs little.
constexpr std::int64_t kBandPixels = 1 << 22;

bool Fits(const Bitmap* bitmap, const RotationGeometry& g) {
  return bitmap && bitmap->width == g.outputWidth && bitmap->height == g.outputHeight && bitmap->format == kBgra8 &&
         bitmap->stride == 4 * static_cast<std::size_t>(g.outputWidth);
}

}  // namespace

BackgroundRender::BackgroundRender(std::function<void()> finished) : finished_(std::move(finished)) {
  try {
    worker_ = std::thread([this] { Main(); });
  } catch (const std::system_error&) {
    // No thread to be had: each request is rendered at once, on the caller's thread.
  }
}

BackgroundRender::~BackgroundRender() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queued_.reset();
    wanted_ = 0;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void BackgroundRender::Start(std::uint64_t id, std::shared_ptr<const PickSource> source, const RotationGeometry& geometry,
                             BitmapPtr spare) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_ = Job{id, std::move(source), geometry};
    wanted_ = id;
    if (resultId_ != id) {
      resultId_ = 0;
      result_.reset();
    }
    // Memory of any other size would only be held for nothing.
    if (!Fits(spare_.get(), geometry)) spare_ = Fits(spare.get(), geometry) ? std::move(spare) : nullptr;
  }
  if (worker_.joinable()) {
    wake_.notify_all();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  RunQueued(lock);
}

void BackgroundRender::GiveUpLocked() {
  queued_.reset();
  wanted_ = 0;
  // A rendering finished but not taken yet is given up as well: its memory serves the next.
  if (result_) spare_ = std::move(result_);
  resultId_ = 0;
}

void BackgroundRender::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  GiveUpLocked();
}

void BackgroundRender::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  GiveUpLocked();
  done_.wait(lock, [this] { return running_ == 0; });
}

bool BackgroundRender::InHand(std::uint64_t id) const { return (queued_ && queued_->id == id) || running_ == id; }

BitmapPtr BackgroundRender::Take(std::uint64_t id, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) done_.wait(lock, [&] { return !InHand(id); });
  if (resultId_ != id || !result_) return nullptr;
  resultId_ = 0;
  return std::move(result_);
}

void BackgroundRender::Main() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || queued_; });
    if (stop_) return;
    RunQueued(lock);
  }
}

void BackgroundRender::RunQueued(std::unique_lock<std::mutex>& lock) {
  Job job = std::move(*queued_);
  queued_.reset();
  running_ = job.id;
  BitmapPtr memory = std::move(spare_);
  lock.unlock();
  bool complete = false;
  BitmapPtr rendering = Render(job, std::move(memory), complete);
  job.source.reset();
  lock.lock();
  running_ = 0;
  const bool current = complete && wanted_ == job.id;
  if (current) {
    resultId_ = job.id;
    result_ = std::move(rendering);
  } else if (rendering) {
    spare_ = std::move(rendering);  // given up: its memory serves the next request
  }
  done_.notify_all();
  if (current && finished_) {
    lock.unlock();
    finished_();
    lock.lock();
  }
}

BitmapPtr BackgroundRender::Render(const Job& job, BitmapPtr memory, bool& complete) {
  const RotationGeometry& g = job.geometry;
  // Every byte is written below, so the memory of an older rendering serves as it is.
  BitmapPtr output = Fits(memory.get(), g) ? std::move(memory) : nullptr;
  memory.reset();
  if (!output) output = CreatePooledBitmap(g.outputWidth, g.outputHeight, 32);
  if (!output) return nullptr;
  output->topDown = false;
  const int threads = ResolveThreadCount(0);
  const auto goOn = [&] {
    while (ForegroundWork::Busy() && wanted_ == job.id) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return wanted_ == job.id;
  };
  const PickSource* source = job.source.get();
  const std::int32_t band = static_cast<std::int32_t>(std::clamp<std::int64_t>(kBandPixels / g.outputWidth, 1, g.outputHeight));
  for (std::int32_t first = 0; first < g.outputHeight; first += band) {
    if (!goOn()) return output;  // given up; the caller keeps the memory
    RotateRowsInto(*source, g, first, std::min(band, g.outputHeight - first), *output, threads);
  }
  complete = true;
  return output;
}
