#include "RoundTrip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/Rotate.h"
#include "platform/ThreadBudget.h"
#include "platform/PictureLimit.h"

namespace {

// Pictures beyond this many pixels are refused as if the machine were small, so that the
// refusal path itself gets fuzzed. 8192 x 8192: high enough that a small input declaring a
// large picture reaches the readers, which must then refuse it or cost what it holds.
constexpr std::uint64_t kFuzzPictureLimit = 1ull << 26;
// Only pictures whose turned rendering stays this small are turned and saved; a legal but large
// picture would otherwise take seconds per input under the sanitizers.
constexpr std::uint64_t kTurnLimit = 1ull << 18;

std::string gFolder;
std::string gInput;
std::vector<std::uint8_t> gScratch;

void RemoveFolder() {
  if (gFolder.empty()) return;
  unlink(gInput.c_str());
  rmdir(gFolder.c_str());
}

bool WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && done == size;
}

// Sets up the scratch folder and the limits once per process.
void FuzzSetUp() {
  if (!gFolder.empty()) return;
  // Memory-backed when /dev/shm is there: the inputs are rewritten millions of times.
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/spindra-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      gFolder = pattern;
      break;
    }
  }
  if (gFolder.empty()) {
    std::perror("spindra fuzz: no scratch folder");
    std::abort();
  }
  std::atexit(RemoveFolder);
  SetMaxPicturePixelsForTesting(kFuzzPictureLimit);
  SetThreadBudget(1);
}

}  // namespace

int FuzzRoundTrip(const FuzzFormat& format, const std::uint8_t* data, std::size_t size) {
  FuzzSetUp();
  if (gInput.empty()) gInput = gFolder + "/in" + format.extension;
  const std::string& in = gInput;
  const std::string out = gFolder + "/out" + format.extension;
  if (format.prepare != nullptr) {
    gScratch.assign(data, data + size);
    format.prepare(gScratch.data(), size);
    data = gScratch.data();
  }
  if (!WriteWhole(in, data, size)) std::abort();

  BitmapPtr picture = format.load(in);
  if (!picture) return 0;
  const std::uint64_t w = static_cast<std::uint64_t>(picture->width);
  const std::uint64_t h = static_cast<std::uint64_t>(picture->height);
  // (w + h)^2 bounds the grown rendering at any angle.
  if ((w + h) * (w + h) > kTurnLimit) return 0;

  BitmapPtr turned = RotateBitmap(picture.get(), 0.5, SizeRule::Grow);
  if (!turned) std::abort();  // a picture this small must always turn
  if (!format.save(out, *turned)) std::abort();
  // And what was read must also be writable as it came.
  if (!format.save(out, *picture)) std::abort();
  unlink(out.c_str());
  return 0;
}
