// A JPEG with restart markers is decoded in bands on several threads; every pixel must be the
// one-thread decode's, whatever the size, sampling, restart interval and thread count, and a
// file whose markers or data are damaged must come out as the one-thread decode makes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "JpegPngTiffFixtures.h"
#include "formats/Jpeg.h"
#include "formats/detail/JpegBands.h"
#include "formats/detail/JpegScans.h"
#include "platform/ThreadBudget.h"

namespace {

using namespace formats_test;

struct BandFixture {
  int width, height;
  int components;     // 1 or 3
  int h, v;           // the first component's sampling
  int restartRows;    // restart every this many rows of blocks, or
  int restartBlocks;  // every this many blocks (0: by rows)
  bool progressive = false;
};

// Detail that crosses every block edge: a colour ramp with noise, so that the chroma of
// neighbouring rows of blocks differs and the upsampling across band edges shows.
std::vector<std::uint8_t> WriteFixture(const BandFixture& f) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(f.width);
  info.image_height = static_cast<JDIMENSION>(f.height);
  info.input_components = f.components;
  info.in_color_space = f.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.comp_info[0].h_samp_factor = f.h;
  info.comp_info[0].v_samp_factor = f.v;
  info.restart_in_rows = f.restartRows;
  info.restart_interval = static_cast<unsigned>(f.restartBlocks);
  if (f.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(f.width * f.components));
  std::uint32_t seed = 5;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x)
      for (int c = 0; c < f.components; ++c) {
        seed = seed * 1664525u + 1013904223u;
        row[static_cast<std::size_t>(x * f.components + c)] =
            static_cast<std::uint8_t>((x * (c + 1) + y * (3 - c)) / 3 + (seed >> 28));
      }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

BitmapPtr DecodeOn(const std::vector<std::uint8_t>& bytes, int threads) {
  SetThreadBudget(threads);
  const std::string name = "bands.jpg";
  BitmapPtr bitmap = DecodeJpeg(PictureFile{name, nullptr, bytes}).bitmap;
  SetThreadBudget(0);
  return bitmap;
}

// The header as the reader sets it up before decoding.
struct Header {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  explicit Header(const std::vector<std::uint8_t>& bytes) {
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.out_color_space == JCS_RGB) info.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&info);
  }
  ~Header() { jpeg_destroy_decompress(&info); }
};

// The bands decoded straight into a bitmap; null when the band decoder gave up.
BitmapPtr DecodeInBands(const std::vector<std::uint8_t>& bytes, int threads, int* bands) {
  Header header(bytes);
  const std::optional<JpegRestartLayout> layout = FindJpegRestarts(bytes);
  *bands = layout ? JpegBandCount(header.info, *layout, threads) : 0;
  if (*bands < 2) return nullptr;
  BitmapPtr bitmap = CreateBitmap(static_cast<std::int32_t>(header.info.output_width),
                                  static_cast<std::int32_t>(header.info.output_height), 24);
  if (!DecodeJpegBands(bytes, header.info, *layout, *bands, threads, bitmap->pixels.data(), bitmap->stride))
    return nullptr;
  return bitmap;
}

class JpegBands : public ::testing::TestWithParam<BandFixture> {};

TEST_P(JpegBands, EveryPixelIsTheOneThreadDecodes) {
  const BandFixture f = GetParam();
  const std::vector<std::uint8_t> bytes = WriteFixture(f);
  BitmapPtr serial = DecodeOn(bytes, 1);
  ASSERT_TRUE(serial);
  for (int threads : {2, 3, 8}) {
    int bands = 0;
    BitmapPtr banded = DecodeInBands(bytes, threads, &bands);
    ASSERT_TRUE(banded) << threads << " threads, " << bands << " bands";
    EXPECT_EQ(RowBytesTopFirst(*banded), RowBytesTopFirst(*serial)) << threads << " threads, " << bands << " bands";
    BitmapPtr read = DecodeOn(bytes, threads);
    ASSERT_TRUE(read);
    EXPECT_EQ(RowBytesTopFirst(*read), RowBytesTopFirst(*serial)) << threads << " threads through the reader";
  }
}

INSTANTIATE_TEST_SUITE_P(
    SizesSamplingsIntervals, JpegBands,
    ::testing::Values(BandFixture{1024, 768, 3, 2, 2, 1, 0},    // 4:2:0, whole rows of blocks
                      BandFixture{1001, 613, 3, 2, 2, 1, 0},    // sides not multiples of the block
                      BandFixture{997, 701, 3, 2, 1, 3, 0},     // 4:2:2, three rows an interval
                      BandFixture{613, 1003, 3, 1, 1, 1, 0},    // 4:4:4
                      BandFixture{640, 999, 3, 1, 2, 2, 0},     // 4:4:0
                      BandFixture{800, 607, 1, 1, 1, 1, 0},     // grey
                      BandFixture{1001, 613, 3, 2, 2, 0, 7},    // an interval of 7 blocks: rows of 63
                      BandFixture{1001, 613, 3, 2, 2, 0, 189}));  // three rows of 63 blocks

// Offsets of the restart markers of a file, as the layout finds them.
std::vector<std::size_t> MarkerOffsets(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> offsets;
  const std::optional<JpegRestartLayout> layout = FindJpegRestarts(bytes);
  if (!layout) return offsets;
  for (std::size_t i = 1; i < layout->intervals.size(); ++i) offsets.push_back(layout->intervals[i] - 2);
  return offsets;
}

TEST(JpegBandsDamage, DamagedFilesDecodeAsOnOneThread) {
  const std::vector<std::uint8_t> good = WriteFixture({1001, 613, 3, 2, 2, 1, 0});
  const std::vector<std::size_t> markers = MarkerOffsets(good);
  ASSERT_GT(markers.size(), 10u);
  struct Damage {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool layoutFound;
    bool bandsGiveUp;  // a band meets the damage and says so (data that still decodes need not)
  };
  std::vector<Damage> damages;
  damages.push_back({"a marker out of sequence", good, false, true});
  damages.back().bytes[markers[5] + 1] = static_cast<std::uint8_t>(0xD0 + (5 + 3) % 8);
  damages.push_back({"a marker gone", good, false, true});
  damages.back().bytes[markers[5] + 1] = 0x00;
  damages.push_back({"an interval's data overwritten", good, true, false});
  for (std::size_t i = markers[7] + 4; i < markers[7] + 40; ++i) damages.back().bytes[i] = 0x5A;
  damages.push_back({"an interval cut short", good, true, true});
  damages.back().bytes.erase(damages.back().bytes.begin() + static_cast<std::ptrdiff_t>(markers[9] - 30),
                             damages.back().bytes.begin() + static_cast<std::ptrdiff_t>(markers[9]));
  damages.push_back({"no end of the image", good, false, true});
  damages.back().bytes.resize(good.size() - 200);

  for (const Damage& damage : damages) {
    EXPECT_EQ(FindJpegRestarts(damage.bytes).has_value(), damage.layoutFound) << damage.what;
    if (damage.layoutFound && damage.bandsGiveUp) {
      int bands = 0;
      EXPECT_FALSE(DecodeInBands(damage.bytes, 4, &bands)) << damage.what << ": the bands give up";
      EXPECT_GT(bands, 1) << damage.what;
    }
    BitmapPtr serial = DecodeOn(damage.bytes, 1);
    BitmapPtr parallel = DecodeOn(damage.bytes, 4);
    ASSERT_EQ(serial != nullptr, parallel != nullptr) << damage.what;
    if (serial) {
      EXPECT_EQ(RowBytesTopFirst(*parallel), RowBytesTopFirst(*serial)) << damage.what;
    }
  }
}

TEST(JpegBandsLayout, OnlyOneScanOfASequentialFrameIsCutIntoBands) {
  EXPECT_TRUE(FindJpegRestarts(WriteFixture({64, 64, 3, 2, 2, 1, 0})).has_value());
  // Without restart markers the whole scan is one interval.
  const std::optional<JpegRestartLayout> plain = FindJpegRestarts(WriteFixture({64, 64, 3, 2, 2, 0, 0}));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->intervals.size(), 1u);
  // A progressive file has many scans.
  EXPECT_FALSE(FindJpegRestarts(WriteFixture({64, 64, 3, 2, 2, 1, 0, true})).has_value());
}

class JpegBandsWrite : public ScratchDir {};

// Saved on several threads, the picture is one stream of bands joined at restart markers that
// any decoder reads, and a one-thread decode of it gives the pixels of the one-thread save's.
TEST_F(JpegBandsWrite, BandsJoinIntoTheOneThreadSavesPixels) {
  struct Case {
    int width, height, bits;
    JpegSampling sampling;
    bool backdrop;
  };
  const Case cases[] = {{1503, 1001, 24, {2, 2}, false},  // sides not multiples of the block
                        {1001, 613, 32, {2, 1}, true},    // laid over a backdrop
                        {997, 1203, 32, {1, 1}, false},   // four bytes a pixel, as they lie
                        {500, 6000, 24, {1, 2}, false}};  // more bands than a round holds
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.bits));
    BitmapPtr picture = PatternBitmap(c.width, c.height, c.bits);
    ASSERT_TRUE(picture);
    SaveOptions options;
    options.jpegQuality = 90;
    options.jpegSampling = c.sampling;
    if (c.backdrop) options.backdrop = 0x00336699;
    const auto save = [&](int threads, const std::string& name) {
      SetThreadBudget(threads);
      const bool saved = SaveBitmap(SaveJpeg, Path(name), *picture, options);
      SetThreadBudget(0);
      const std::string bytes = ReadBytes(Path(name));
      return saved ? std::vector<std::uint8_t>(bytes.begin(), bytes.end()) : std::vector<std::uint8_t>();
    };
    const std::vector<std::uint8_t> single = save(1, "one.jpg");
    ASSERT_FALSE(single.empty());
    BitmapPtr expected = DecodeOn(single, 1);
    ASSERT_TRUE(expected);
    for (int threads : {2, 5}) {
      const std::vector<std::uint8_t> banded = save(threads, "bands.jpg");
      ASSERT_FALSE(banded.empty()) << threads;
      const std::optional<JpegRestartLayout> layout = FindJpegRestarts(banded);
      ASSERT_TRUE(layout) << threads;
      EXPECT_EQ(layout->intervals.size(), static_cast<std::size_t>((c.height + 8 * c.sampling.vertical - 1) /
                                                                   (8 * c.sampling.vertical)))
          << threads;
      BitmapPtr decoded = DecodeOn(banded, 1);
      ASSERT_TRUE(decoded) << threads;
      EXPECT_EQ(RowBytesTopFirst(*decoded), RowBytesTopFirst(*expected)) << threads << " threads";
      BitmapPtr decodedInBands = DecodeOn(banded, threads);
      ASSERT_TRUE(decodedInBands) << threads;
      EXPECT_EQ(RowBytesTopFirst(*decodedInBands), RowBytesTopFirst(*expected)) << threads << " threads";
    }
  }
}

}  // namespace
