#pragma once
// Shared helpers of the robustness tests: the five codecs as one table, scratch folders,
// whole-file I/O, and child processes with their exit, signal and peak memory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

// SPINDRA_ASAN: built with AddressSanitizer, under which address-space limits cannot be tested.
#if defined(__SANITIZE_ADDRESS__)
#define SPINDRA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPINDRA_ASAN 1
#endif
#endif

struct Codec {
  const char* name;
  const char* extension;  // with the dot
  BitmapPtr (*load)(const std::string& path);
  int (*save)(const std::string& path, const Bitmap& bitmap);
};

// BMP, GIF, JPEG, PNG, TIFF, in the order of the file-type codes.
const std::vector<Codec>& Codecs();
// The codec the program picks for a path (by its extension; BMP for anything else).
const Codec& CodecForPath(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Names in a folder, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);
// Every regular file under `root`, sorted; empty when `root` is not there.
std::vector<std::string> FilesUnder(const std::string& root);
bool IsDirectory(const std::string& path);

// 32-bit opaque noise: incompressible, so every writer's output is about as large as the
// picture.
BitmapPtr NoiseBitmap(std::int32_t width, std::int32_t height, std::uint32_t seed);

struct ChildResult {
  bool exited = false;    // ended by exit(); else by `signal`
  int status = -1;        // exit status
  int signal = 0;
  bool timedOut = false;  // killed by us after the time allowed
  long maxRssKb = 0;      // the child's peak resident memory
  std::string output;     // what it wrote to stderr (and stdout)
};

// Runs `function` in a forked child; its return value becomes the exit status.
ChildResult RunInChild(const std::function<int()>& function);
// Runs a program with `arguments` (argv[0] included) and the sanitizer options that turn a
// report into an abort. Killed after `timeoutSeconds`.
ChildResult RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds);
// The resident memory of this process now, in kB.
long CurrentRssKb();
