// Files that end before their picture does, or that would make the decoder work for minutes:
// spindra-cli refuses them, says how much was there, never writes a made-up picture over
// anything, and spends on a tiny file only what the file holds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RobustSupport.h"
#include "formats/Jpeg.h"

namespace {

constexpr int kCannotOpen = 1;
constexpr int kTimeoutSeconds = 60;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Exit 1 with "Cannot open file." and one reason line, which is returned.
std::string RefusalReason(const ChildResult& r) {
  EXPECT_TRUE(r.exited && r.status == kCannotOpen) << r.output;
  const std::vector<std::string> lines = Lines(r.output);
  EXPECT_EQ(lines.size(), 2u) << r.output;
  if (lines.size() != 2) return {};
  EXPECT_EQ(lines[0], "Cannot open file.");
  return lines[1];
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An uncompressed RGB TIFF of one row a strip with its directory first, as scanners and
// cameras write them (our writer puts it last, so cutting its files takes the directory).
std::vector<std::uint8_t> TiffWithDirectoryFirst(const Bitmap& picture) {
  const auto width = static_cast<std::uint32_t>(picture.width), height = static_cast<std::uint32_t>(picture.height);
  constexpr std::uint32_t kEntries = 10;
  const std::uint32_t offsets = 8 + 2 + 12 * kEntries + 4, counts = offsets + 4 * height, pixels = counts + 4 * height;
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
  Put(out, 8, 4);
  Put(out, kEntries, 2);
  const std::uint32_t entries[kEntries][4] = {
      {256, 4, 1, width},   {257, 4, 1, height}, {258, 3, 1, 8},          {259, 3, 1, 1}, {262, 3, 1, 2},
      {273, 4, height, offsets}, {277, 3, 1, 3}, {278, 4, 1, 1}, {279, 4, height, counts}, {284, 3, 1, 1}};
  for (const auto& e : entries) {
    Put(out, e[0], 2);
    Put(out, e[1], 2);
    Put(out, e[2], 4);
    Put(out, e[3], 4);
  }
  Put(out, 0, 4);
  for (std::uint32_t y = 0; y < height; ++y) Put(out, pixels + 3 * width * y, 4);
  for (std::uint32_t y = 0; y < height; ++y) Put(out, 3 * width, 4);
  for (std::int32_t y = picture.height - 1; y >= 0; --y) {
    const std::uint8_t* row = picture.MemoryRow(y);
    for (std::uint32_t x = 0; x < width; ++x) out.insert(out.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x]});
  }
  return out;
}

// Every format's file cut inside its pixels: refused with the count of rows read, also when
// the file is to be turned in place, which leaves it as it was.
TEST(DamagedFiles, ACutFileOfEveryFormatIsRefusedWithTheRowsItHolds) {
  BitmapPtr picture = NoiseBitmap(64, 100, 3);
  ASSERT_TRUE(picture);
  for (const Codec& codec : Codecs()) {
    SCOPED_TRACE(codec.name);
    ScratchDir scratch;
    const std::string whole = scratch / (std::string("whole") + codec.extension);
    ASSERT_NE(codec.save(whole, *picture), 0);
    std::vector<std::uint8_t> bytes =
        codec.extension == std::string(".tif") ? TiffWithDirectoryFirst(*picture) : ReadBytes(whole);
    unlink(whole.c_str());
    bytes.resize(bytes.size() * 6 / 10);
    const std::string cut = scratch / (std::string("cut") + codec.extension);
    ASSERT_TRUE(WriteBytes(cut, bytes));
    const std::string out = scratch / (std::string("out") + codec.extension);

    const std::string reason = RefusalReason(RunProgram({SPINDRA_CLI_PATH, "rotate", "--degrees", "3", cut, out}, kTimeoutSeconds));
    int rowsRead = -1, rows = -1;
    const std::string expected = "spindra-cli: '" + cut + "' ends early: %d of %d rows could be read";
    ASSERT_EQ(std::sscanf(reason.c_str(), expected.c_str(), &rowsRead, &rows), 2) << reason;
    EXPECT_EQ(reason, "spindra-cli: '" + cut + "' ends early: " + std::to_string(rowsRead) + " of 100 rows could be read");
    EXPECT_GT(rowsRead, 20);
    EXPECT_LT(rowsRead, 100);
    EXPECT_EQ(ListDir(scratch.path()).size(), 1u) << "nothing written";

    RefusalReason(RunProgram({SPINDRA_CLI_PATH, "rotate", "--degrees", "3", cut, cut}, kTimeoutSeconds));
    EXPECT_EQ(ReadBytes(cut), bytes);
  }
}

// A progressive JPEG cut after its first pass has every row, at a coarser quality.
TEST(DamagedFiles, AProgressiveJpegCutBeforeItsLastScanIsRefusedAsIncomplete) {
  ScratchDir scratch;
  const std::string whole = scratch / "whole.jpg";
  BitmapPtr picture = NoiseBitmap(64, 64, 4);
  ASSERT_TRUE(picture);
  SaveOptions options;
  options.jpegProgressive = true;
  ASSERT_TRUE(SaveBitmap(SaveJpeg, whole, *picture, options));
  std::vector<std::uint8_t> bytes = ReadBytes(whole);
  bytes.resize(bytes.size() * 3 / 4);
  const std::string cut = scratch / "cut.jpg";
  ASSERT_TRUE(WriteBytes(cut, bytes));
  EXPECT_EQ(RefusalReason(RunProgram({SPINDRA_CLI_PATH, "rotate", cut, scratch / "out.png"}, kTimeoutSeconds)),
            "spindra-cli: '" + cut + "' ends early: the picture is incomplete");
}

// Each scan is a pass over every block of the picture: 501 of them are refused before any is
// decoded; 500 are decoded.
TEST(DamagedFiles, AJpegOfMoreThan500ScansIsRefusedUnread) {
  ScratchDir scratch;
  const std::string many = SPINDRA_TEST_DATA "/robust/jpeg/501-scans.jpg";
  EXPECT_EQ(RefusalReason(RunProgram({SPINDRA_CLI_PATH, "rotate", many, scratch / "out.png"}, kTimeoutSeconds)),
            "spindra-cli: '" + many + "' has 501 scans, more than a picture needs");
  const ChildResult five =
      RunProgram({SPINDRA_CLI_PATH, "rotate", SPINDRA_TEST_DATA "/robust/jpeg/500-scans.jpg", scratch / "out.png"},
                 kTimeoutSeconds);
  EXPECT_TRUE(five.exited && five.status == 0) << five.output;
}

// Files of a few bytes that declare 24000 x 24000 pixels, with no memory limit set: refused
// as ending early (or by the memory bound, on a machine that cannot hold such a picture),
// having touched only the rows they hold.
TEST(DamagedFiles, ATinyFileDeclaringAHugePictureCostsOnlyWhatItHolds) {
  ScratchDir scratch;
  const std::string data = SPINDRA_TEST_DATA "/robust/";
  for (const std::string name : {"gif/declares-24000x24000-data-ends.gif", "jpeg/declares-24000x24000-data-ends.jpg",
                                 "jpeg/declares-24000x24000-progressive-data-ends.jpg",
                                 "bmp/declares-24000x24000-rle-ends.bmp", "png/declares-24000x24000-data-ends.png",
                                 "tiff/declares-24000x24000-strips-past-end.tif"}) {
    SCOPED_TRACE(name);
    const std::string file = data + name;
    const auto start = std::chrono::steady_clock::now();
    const ChildResult r = RunProgram({SPINDRA_CLI_PATH, "rotate", file, scratch / "out.png"}, kTimeoutSeconds);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string reason = RefusalReason(r);
    const bool endsEarly = reason.find("' ends early: ") != std::string::npos && reason.ends_with(" of 24000 rows could be read");
    const bool bounded = reason.find(" needs ") != std::string::npos;
    EXPECT_TRUE(endsEarly || bounded) << reason;
    std::printf("[ measure  ] %s: %.2f s, peak %ld kB, %s\n", name.c_str(), seconds, r.maxRssKb, reason.c_str());
#if !defined(SPINDRA_ASAN)
    EXPECT_LT(r.maxRssKb, 256 * 1024);
#endif
  }
}

}  // namespace
