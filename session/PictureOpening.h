#pragma once
// A picture read on a worker thread, so that the window stays responsive (it repaints, its
// menus open) while a file is decoded, and the user can give the opening up. Used from one
// thread, its owner's; the readers run beside it.

#include <atomic>
#include <memory>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/Flows.h"

class PictureOpening {
 public:
  PictureOpening() = default;
  // Waits for readers still running: each ends once its file is read.
  ~PictureOpening();
  PictureOpening(const PictureOpening&) = delete;
  PictureOpening& operator=(const PictureOpening&) = delete;

  // Starts reading `path`, giving up an opening in progress. `ready` is called on the worker's
  // thread once the picture is read; the owner then calls Take on its own thread.
  void Start(const std::string& path, std::function<void()> ready);
  // Gives up the opening in progress, if any: what its reader returns is dropped. False when
  // there was none.
  bool Cancel();
  bool InProgress() const;
  // The file of the opening in progress (empty when none).
  std::string Path() const;
  // The picture read for the opening in progress, which ends with it; nothing while it is
  // still being read, or when there is no opening. The failure reason, notes and details its
  // reader recorded are recorded again on the calling thread.
  std::optional<PictureFileRead> Take();

 private:
  mutable std::mutex mutex_;
  std::uint64_t current_ = 0;  // the opening in progress; 0: none
  std::uint64_t last_ = 0;
  std::string path_;
  std::optional<PictureFileRead> result_;
  std::string reason_;  // what the reader recorded (platform/Diagnostics.h)
  std::vector<std::string> notes_;
  std::vector<std::string> details_;
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Reader> readers_;  // joined once done, at the next start
};
