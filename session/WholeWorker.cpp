/*
 * Renders whole pictures on a thread started by the first request, keeping at most one queued job
 * and one untaken result. Start replaces the queued job and sets wanted_; Main wakes and RunQueued
 * renders with mutex_ released, then stores the result only if its id is still wanted. Take
 * collects it by id, while Cancel and Stop clear wanted_ and drop it.
 */
#include "session/detail/WholeWorker.h"

#include <system_error>

WholeWorker::~WholeWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queued_.reset();
    wanted_ = 0;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WholeWorker::Start(std::uint64_t id, std::shared_ptr<const PickSource> source, const RotationGeometry& geometry,
                        Interpolation interpolation, std::function<void()> finished) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_ = Job{id, std::move(source), geometry, interpolation, std::move(finished)};
    wanted_ = id;
    if (resultId_ != id) {
      resultId_ = 0;
      result_.reset();
    }
    if (!started_) {
      started_ = true;
      try {
        thread_ = std::thread([this] { Main(); });
      } catch (const std::system_error&) {
        // No thread to be had: each request is rendered at once, on the caller's thread.
      }
    }
  }
  if (thread_.joinable()) {
    wake_.notify_all();
    return;
  }
  // Without a thread the job runs here, and `finished` is called before Start returns.
  std::unique_lock<std::mutex> lock(mutex_);
  RunQueued(lock);
}

void WholeWorker::GiveUpLocked() {
  queued_.reset();
  wanted_ = 0;
  resultId_ = 0;
  result_.reset();  // back to the buffer pool, where the next rendering finds it
}

void WholeWorker::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  GiveUpLocked();
}

void WholeWorker::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  GiveUpLocked();
  // running_ returns to 0 only after `finished` has returned, so calling Stop from inside that
  // callback would wait forever.
  done_.wait(lock, [this] { return running_ == 0; });
}

bool WholeWorker::InHandLocked(std::uint64_t id) const { return (queued_ && queued_->id == id) || running_ == id; }

bool WholeWorker::InHand(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return InHandLocked(id);
}

BitmapPtr WholeWorker::Take(std::uint64_t id, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) done_.wait(lock, [&] { return !InHandLocked(id); });
  if (resultId_ != id || !result_) return nullptr;
  resultId_ = 0;
  return std::move(result_);
}

void WholeWorker::Main() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || queued_; });
    if (stop_) return;
    RunQueued(lock);
  }
}

void WholeWorker::RunQueued(std::unique_lock<std::mutex>& lock) {
  Job job = std::move(*queued_);
  queued_.reset();
  running_ = job.id;
  lock.unlock();
  // Read without mutex_ while rendering, which is why wanted_ is atomic.
  const auto goOn = [&] { return wanted_ == job.id; };
  BitmapPtr rendering = render_(*job.source, job.geometry, job.interpolation, goOn);
  // Released before running_ is cleared, so the job holds no source once Stop returns.
  job.source.reset();
  lock.lock();
  // Checked again under the lock: if Start asked for 8 while 7 was rendering, 7 is dropped and not
  // announced.
  const bool current = rendering && wanted_ == job.id;
  if (current) {
    resultId_ = job.id;
    result_ = std::move(rendering);
  }
  if (current && job.finished) {
    // Still counted as running, so that Stop waits until nobody is called back any more.
    lock.unlock();
    job.finished();
    lock.lock();
  }
  running_ = 0;
  done_.notify_all();
}
