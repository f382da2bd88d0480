/*
 * Reads one picture at a time for its owner on worker threads and hands it over through a result
 * guarded by a mutex. Each Start draws a new id, and a reader stores its picture only while its id
 * is still the current one, so a late reader cannot replace a newer opening. Readers are not
 * interrupted: Cancel only makes their result unwanted, and their threads are joined at a later
 * Start or in the destructor.
 */
#include "session/PictureOpening.h"

#include <system_error>
#include <utility>

#include "platform/Diagnostics.h"
#include "session/Flows.h"

PictureOpening::~PictureOpening() {
  Cancel();
  for (Reader& reader : readers_) reader.thread.join();
}

void PictureOpening::Start(const std::string& path, std::function<void()> ready) {
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = current_ = ++last_;
    path_ = path;
    result_.reset();
  }
  std::erase_if(readers_, [](Reader& reader) {
    if (!reader.done->load()) return false;
    reader.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto read = [this, id, path, done, ready = std::move(ready)] {
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag.store(true); }
    } mark{*done};
    PictureFileRead picture = ReadPictureFile(path);
    // What the reader recorded goes to the owner's thread with the picture.
    std::string reason = TakeFailureReason();
    std::vector<std::string> notes = TakeNotes();
    std::vector<std::string> details = TakeDetails();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (id != current_) return;  // given up: the picture goes with this frame
      result_ = std::move(picture);
      reason_ = std::move(reason);
      notes_ = std::move(notes);
      details_ = std::move(details);
    }
    // Called with the mutex released, because `ready` may run on the owner's thread and call Take,
    // which locks it again.
    ready();
  };
  try {
    // The thread gets a copy of `read`, which leaves the original usable in the handler below.
    readers_.push_back({std::thread(read), done});
  } catch (const std::system_error&) {
    // No thread to be had: the picture is read here and now.
    read();
  }
}

bool PictureOpening::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool inProgress = current_ != 0;
  current_ = 0;
  path_.clear();
  result_.reset();
  return inProgress;
}

bool PictureOpening::InProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ != 0;
}

std::string PictureOpening::Path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

std::optional<PictureFileRead> PictureOpening::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The reason, notes and details are stored under the same lock as the result, so once a result
  // is there they belong to it.
  if (current_ == 0 || !result_) return std::nullopt;
  current_ = 0;
  path_.clear();
  if (!reason_.empty()) SetFailureReason(std::exchange(reason_, {}));
  for (std::string& note : std::exchange(notes_, {})) AddNote(std::move(note));
  for (std::string& detail : std::exchange(details_, {})) AddDetail(std::move(detail));
  return std::exchange(result_, std::nullopt);
}
