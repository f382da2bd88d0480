/*
 * Gives the robustness tests a uniform way to load and save pictures, make scratch files, and run
 * code in a child process whose end can be inspected. The small adapters at the top bring the
 * format functions to one signature so that Codecs() can list them in a table. Both child runners
 * fork and finish in Reap, which collects exit status, signal and peak memory in one wait.
 * RunProgram additionally reads the child's output through Drain and then asks Finished whether it
 * ended in time, in that order and against a single deadline.
 */
#include "RobustSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "session/Flows.h"
#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "gif/Gif.h"

namespace {

BitmapPtr ReadBmp(const std::string& p) { return LoadBmp(p).bitmap; }
// LoadGif also reports a colour through its second argument; the table's signature has no room for
// it, so it is dropped here.
BitmapPtr ReadGif(const std::string& p) { ColorRef c = kNoColor; return LoadGif(p, &c); }
BitmapPtr ReadJpeg(const std::string& p) { return LoadJpeg(p).bitmap; }
BitmapPtr ReadPng(const std::string& p) { return LoadPng(p).bitmap; }
BitmapPtr ReadTiff(const std::string& p) { return LoadTiff(p).bitmap; }
int WriteBmp(const std::string& p, const Bitmap& b) { return SaveBitmap(SaveBmp, p, b, {.dpi = 72.0f}); }
int WriteGif(const std::string& p, const Bitmap& b) { return SaveGif(p, b, kNoColor); }
int WriteJpeg(const std::string& p, const Bitmap& b) {
  return SaveBitmap(SaveJpeg, p, b, {.dpi = 72.0f, .jpegQuality = 100, .jpegProgressive = false});
}
int WritePng(const std::string& p, const Bitmap& b) { return SaveBitmap(SavePng, p, b, {.dpi = 72.0f}); }
int WriteTiff(const std::string& p, const Bitmap& b) { return SaveBitmap(SaveTiff, p, b, {.dpi = 72.0f}); }

// Collects what the child writes until it closes the pipe or `deadline` passes.
void Drain(int fd, std::string* out, std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    // Waits at most a second at a time; a timeout or an interrupted poll goes round again and
    // rechecks the deadline.
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    // Past 1 MiB the bytes are still read but dropped: if reading stopped, the pipe would fill and
    // block the child. The test comes before the append, so the result can exceed 1 MiB by less
    // than one buffer.
    if (out->size() < (1u << 20)) out->append(buffer, static_cast<std::size_t>(n));
  }
}

ChildResult Reap(pid_t pid, bool timedOut) {
  ChildResult result;
  int status = 0;
  rusage usage{};
  if (timedOut) kill(pid, SIGKILL);
  // wait4 rather than waitpid, because it also returns the resource usage of this one child. A
  // signal arriving in the parent only restarts the wait.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.timedOut = timedOut;
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.maxRssKb = usage.ru_maxrss;
  return result;
}

bool Finished(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child waitable, so Reap can still collect its status and usage. With
    // WNOHANG the call also returns 0 when nothing has ended; si_pid then stays 0, hence the
    // second test.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    usleep(2000);
  }
  return false;
}

}  // namespace

const std::vector<Codec>& Codecs() {
  // CodecForPath indexes this table by file-type code, so the order of the entries matters.
  static const std::vector<Codec> codecs = {
      {"bmp", ".bmp", ReadBmp, WriteBmp},     {"gif", ".gif", ReadGif, WriteGif},
      {"jpeg", ".jpg", ReadJpeg, WriteJpeg},  {"png", ".png", ReadPng, WritePng},
      {"tiff", ".tif", ReadTiff, WriteTiff},
  };
  return codecs;
}

const Codec& CodecForPath(const std::string& path) { return Codecs()[FileTypeFromPath(path)]; }

ScratchDir::ScratchDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/spindra-robust-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; it also flushes, so an
  // error that shows up only then makes the result false.
  return std::fclose(f) == 0 && ok;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BitmapPtr NoiseBitmap(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  BitmapPtr bitmap = CreateBitmap(width, height, 32);
  if (!bitmap) return nullptr;
  std::mt19937 random(seed);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->MemoryRow(y);
    for (std::int32_t x = 0; x < width; ++x) {
      // One draw supplies three channels and its top byte goes unused: 0x11223344 gives 0x44,
      // 0x33, 0x22. The same seed repeats the same picture.
      const std::uint32_t v = random();
      row[4 * x] = static_cast<std::uint8_t>(v);
      row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      row[4 * x + 3] = 255;
    }
  }
  return bitmap;
}

ChildResult RunInChild(const std::function<int()>& function) {
  // Output still buffered would be copied into the child by fork and could then be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  // _exit skips exit handlers and static destructors, which belong to the parent. Only the low 8
  // bits of the return value reach the status.
  if (pid == 0) _exit(function());
  return Reap(pid, false);
}

ChildResult RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds) {
  int pipeFds[2];
  // Close-on-exec keeps the original pipe descriptors out of the program; the copies dup2 makes on
  // 1 and 2 do not carry the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1", 1);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a write end, Drain would see no end of file and would wait until the
  // deadline.
  close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string output;
  Drain(pipeFds[0], &output, deadline);
  close(pipeFds[0]);
  // A program may close its output and keep running, so the end of the pipe is not taken as its
  // exit. If Finished returns false, Reap kills it first.
  ChildResult result = Reap(pid, !Finished(pid, deadline));
  result.output = std::move(output);
  return result;
}

long CurrentRssKb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  // statm counts in pages: with 4096-byte pages, 2500 resident pages give 2500 * 4 = 10000 kB.
  return read == 2 ? resident * (sysconf(_SC_PAGE_SIZE) / 1024) : 0;
}
