// Bytes a decoder has passed go back to the kernel by whole pages, and come back from the
// file when it must start over.

#include "formats/detail/PassedBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "JpegPngTiffFixtures.h"
#include "platform/InputFile.h"

namespace {

using namespace formats_test;

class PassedBytesTest : public ScratchDir {};

TEST_F(PassedBytesTest, WholePagesInsideARunGoBackAndComeBackFromTheFile) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<std::uint8_t> file(20 * page + 123);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(1 + i % 251);
  std::ofstream(Path("file"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                      static_cast<std::streamsize>(file.size()));
  FilePtr stream = OpenForReading(Path("file"));
  ASSERT_TRUE(stream);
  std::vector<std::uint8_t> bytes = file;
  PassedBytes passed(bytes, stream.get());
  const auto pageOf = [&](std::size_t offset) {
    return (reinterpret_cast<std::uintptr_t>(bytes.data()) + offset) / page;
  };
  // True when byte `offset` is zero where it was not.
  const auto gone = [&](std::size_t offset) { return bytes[offset] == 0; };

  // Two runs that follow each other, each short of a page's edge, then one further on.
  const std::size_t a = page / 2, b = a + 3 * page + 7, c = b + 2 * page, d = 12 * page + 5;
  passed.Pass(a, b - a);
  passed.Pass(b, c - b);
  passed.Pass(d, 100 * page);  // past the end: cut at it
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uintptr_t p = pageOf(i);
    // Inside a run whose page lies wholly within it (the two first make one run).
    const bool inside = (p > pageOf(a - 1) && p < pageOf(c)) || (p > pageOf(d - 1) && p < pageOf(bytes.size()));
    ASSERT_EQ(gone(i), inside) << "byte " << i;
  }
  ASSERT_TRUE(passed.Restore());
  EXPECT_EQ(bytes, file);

  // Without a file to read them back from, nothing goes.
  PassedBytes kept(bytes, nullptr);
  kept.Pass(0, bytes.size());
  EXPECT_EQ(bytes, file);
}

}  // namespace
