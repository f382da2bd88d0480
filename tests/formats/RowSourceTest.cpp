// Every writer given its rows a window at a time writes the very bytes it writes from the
// whole bitmap, and reads only the rows it fetched, in order from the top.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JpegPngTiffFixtures.h"
#include "formats/FormatTable.h"
#include "formats/RowSource.h"
#include "formats/detail/PngDeflate.h"
#include "imaging/BitmapOps.h"
#include "platform/ThreadBudget.h"

namespace {

using namespace formats_test;

// The rows of a bitmap copied out as they are fetched, into memory of their own each time, so
// that a writer holding on to rows it was not handed, or reading rows above what it fetched,
// gets other bytes (or, under the sanitizers, freed memory).
class WindowRows final : public RowSource {
 public:
  explicit WindowRows(const Bitmap& bitmap) : RowSource(bitmap.width, bitmap.height, bitmap.format), whole_(bitmap) {}

  bool Fetch(std::int32_t first, std::int32_t end) override {
    EXPECT_GE(first, first_) << "rows asked for again after they were let go";
    EXPECT_LE(end, Height());
    if (first < first_ || end > Height() || first > end) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(Width()) * Format().BytesPerPixel();
    window_.assign(static_cast<std::size_t>(end - first) * rowBytes, 0);
    BitmapRows rows(whole_);
    for (std::int32_t y = first; y < end; ++y)
      std::memcpy(window_.data() + static_cast<std::size_t>(y - first) * rowBytes, rows.Row(y), rowBytes);
    first_ = first;
    end_ = end;
    ++fetches_;
    return true;
  }
  const std::uint8_t* Row(std::int32_t fromTop) const override {
    if (fromTop < first_ || fromTop >= end_) {
      ADD_FAILURE() << "row " << fromTop << " read outside the rows fetched [" << first_ << ", " << end_ << ")";
      return poison_.data();
    }
    const std::size_t rowBytes = static_cast<std::size_t>(Width()) * Format().BytesPerPixel();
    return window_.data() + static_cast<std::size_t>(fromTop - first_) * rowBytes;
  }
  bool Opaque(int threads) override { return IsFullyOpaque(whole_, threads); }
  int Fetches() const { return fetches_; }

 private:
  const Bitmap& whole_;
  std::vector<std::uint8_t> window_;
  std::vector<std::uint8_t> poison_ = std::vector<std::uint8_t>(1 << 16, 0xA5);
  std::int32_t first_ = 0, end_ = 0;
  int fetches_ = 0;
};

class RowSourceTest : public ScratchDir {};

TEST_F(RowSourceTest, EveryWriterWritesTheSameBytesFromRowsFetchedInWindows) {
  // Pictures of several windows for the writers that stream their rows; the encoders that
  // take the whole picture at once are slow, so theirs are small.
  struct Case {
    ImageFileType type;
    std::int32_t width, height;
  };
  const Case cases[] = {{kFileTypeBmp, 1503, 1001}, {kFileTypeJpeg, 1503, 1001}, {kFileTypePng, 1203, 1001},
                        {kFileTypeTiff, 1203, 1001}, {kFileTypeGif, 301, 207},  {kFileTypeWebp, 97, 61},
                        {kFileTypeJxl, 97, 61},      {kFileTypeHeif, 97, 61}};
  for (const Case& c : cases) {
    const FileFormat& format = FormatOf(c.type);
    for (const int bits : {24, 32}) {
      for (const bool topDown : {false, true}) {
        SCOPED_TRACE(std::string(format.name) + " " + std::to_string(bits) + (topDown ? " top-down" : ""));
        BitmapPtr picture = PatternBitmap(c.width, c.height, bits, topDown);
        ASSERT_TRUE(picture);
        SaveOptions options;
        options.dpi = 72;
        if (format.opaque) options.backdrop = kWhite;
        const std::string whole = Path("whole" + std::string(format.extensions[0]));
        const std::string windowed = Path("windowed" + std::string(format.extensions[0]));
        ASSERT_TRUE(SaveBitmap(format.write, whole, *picture, options));
        WindowRows rows(*picture);
        ASSERT_TRUE(format.write(windowed, rows, options));
        EXPECT_EQ(ReadBytes(windowed), ReadBytes(whole));
        // Those two take their rows a few megabytes at a time (JPEG on one thread; on several,
        // a round of bands at a time).
        if (c.type == kFileTypeBmp || (c.type == kFileTypeJpeg && ThreadBudget() == 1)) {
          EXPECT_GT(rows.Fetches(), 1);
        }
      }
    }
  }
}

// The deflater's rounds each fetch their bands and the rows above them that give the first
// band its dictionary; the stream is the same whatever the threads and bands.
TEST_F(RowSourceTest, PngBandsFetchTheRowsAboveThemForTheirDictionary) {
  BitmapPtr picture = PatternBitmap(301, 700, 32);
  ASSERT_TRUE(picture);
  const auto stream = [](RowSource& rows, int threads, std::size_t bandBytes) {
    PngDeflater deflater(rows, FileLayoutOf(rows.Format(), false, true, true), threads, bandBytes);
    std::string out;
    while (!deflater.Done()) {
      if (!deflater.CompressNext()) return std::string();
      for (std::size_t i = 0; i < deflater.PieceCount(); ++i)
        out.append(reinterpret_cast<const char*>(deflater.PieceData(i)), deflater.PieceSize(i));
    }
    return out;
  };
  BitmapRows whole(*picture);
  for (const int threads : {1, 3}) {
    for (const std::size_t bandBytes : {std::size_t{1}, std::size_t{5000}, std::size_t{70000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, bands of " + std::to_string(bandBytes));
      const std::string expected = stream(whole, threads, bandBytes);
      ASSERT_FALSE(expected.empty());
      WindowRows windowed(*picture);
      EXPECT_EQ(stream(windowed, threads, bandBytes), expected);
    }
  }
}

TEST_F(RowSourceTest, ARowThatCannotBeHadFailsTheSaveAndKeepsTheOldFile) {
  class FailingRows final : public RowSource {
   public:
    FailingRows() : RowSource(600, 900, kBgra8), row_(600 * 4, 0x80) {}
    bool Fetch(std::int32_t, std::int32_t end) override { return end <= 300; }
    const std::uint8_t* Row(std::int32_t) const override { return row_.data(); }
    bool Opaque(int) override { return false; }

   private:
    std::vector<std::uint8_t> row_;
  };
  for (const ImageFileType type : {kFileTypeBmp, kFileTypeJpeg, kFileTypePng, kFileTypeTiff, kFileTypeGif}) {
    const FileFormat& format = FormatOf(type);
    SCOPED_TRACE(format.name);
    const std::string target = Path("old" + std::string(format.extensions[0]));
    WriteBytes(target, "the old picture");
    FailingRows rows;
    SaveOptions options;
    if (format.opaque) options.backdrop = kWhite;
    EXPECT_FALSE(format.write(target, rows, options));
    EXPECT_EQ(ReadBytes(target), "the old picture");
    EXPECT_EQ(EntriesInDir(), 1u);
    std::filesystem::remove(target);
  }
}

}  // namespace
