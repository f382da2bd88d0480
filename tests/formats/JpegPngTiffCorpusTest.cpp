// The public JPEG, PNG and TIFF corpora: every file loads or is refused cleanly and silently,
// and where another decoder or the corpus's own notes say what a file holds, we agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <png.h>

#include "JpegPngTiffFixtures.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "platform/Diagnostics.h"

namespace {

using namespace formats_test;

using Loader = PictureReader;

// Picks the reader by file extension, in lower case so that ".JPG" and ".jpg" match alike. The
// null result for other extensions doubles as the filter in PicturesUnder, which keeps notes and
// other non-pictures out of the lists.
Loader LoaderFor(const fs::path& path) {
  std::string ext = path.extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII letters.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".jpg" || ext == ".jpeg") return LoadJpeg;
  if (ext == ".png") return LoadPng;
  if (ext == ".tif" || ext == ".tiff") return LoadTiff;
  return nullptr;
}

// The path below the corpora, with forward slashes on any platform. Tests compare prefixes such as
// "png/bad/" and the cache is keyed by these strings, so a native separator would break both.
std::string Relative(const fs::path& path) {
  return fs::relative(path, fs::path(SPINDRA_SHARED_TESTDATA)).generic_string();
}

class Corpus : public ::testing::Test {
 protected:
  // Without the three corpora the tests are skipped rather than failed. A skip in SetUp also keeps
  // the test body from running, so the bodies may take the folders as present.
  void SetUp() override {
    if (!fs::is_directory(SharedTestData("png")) || !fs::is_directory(SharedTestData("tiff")) ||
        !fs::is_directory(SharedTestData("jpeg")))
      GTEST_SKIP() << "shared test corpora not present";
  }
};

// Pictures below a corpus folder, as paths relative to the corpora.
std::vector<std::string> PicturesUnder(const char* folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(SharedTestData(folder)))
    if (entry.is_regular_file() && LoaderFor(entry.path()) != nullptr) names.push_back(Relative(entry.path()));
  // Directory iteration has no defined order; sorting makes runs and their failure output
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// What a test needs to know of one load. A refused file is a result too, with a null bitmap.
struct LoadResult {
  BitmapPtr bitmap;
  float dpi = -1;
  bool grey = false;
};

// Loads afresh on each call, with no cache. The name must carry an extension that LoaderFor knows,
// since the reader it returns is called without a null check.
LoadResult LoadCorpusFile(const std::string& name) {
  LoadedPicture picture = LoaderFor(name)(SharedTestData(name));
  return {std::move(picture.bitmap), picture.dpi, picture.grey};
}

// Each test loads only the files it looks at (ctest runs every test in a process of its
// own), once per process.
const LoadResult& Cached(const std::string& name) {
  // References into a std::map stay valid while others are inserted, so a test can hold the bitmap
  // of one file while it loads the next. Refusals are stored as well and are not tried again.
  static std::map<std::string, LoadResult> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, LoadCorpusFile(name)).first;
  return it->second;
}

// The cache keeps ownership; the pointer is good until the process ends, and null means that the
// reader refused the file.
const Bitmap* Loaded(const std::string& name) { return Cached(name).bitmap.get(); }

TEST_F(Corpus, EveryFileLoadsOrIsRefusedSilently) {
  std::size_t files = 0;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  for (const char* folder : {"png", "jpeg", "tiff"}) {
    for (const std::string& name : PicturesUnder(folder)) {
      // Bypasses the cache so that each bitmap is freed before the next load; caching would keep
      // the whole corpus in memory at once.
      const LoadResult result = LoadCorpusFile(name);
      // Counted before the refusal check, so the total at the end is of files tried, not of files
      // loaded.
      ++files;
      if (!result.bitmap) continue;
      SCOPED_TRACE(name);
      ExpectReaderLayout(*result.bitmap);
      EXPECT_TRUE(std::isfinite(result.dpi) && result.dpi >= 0) << result.dpi;
    }
  }
  // Both captures end here. gtest reports failures on stdout, so a failed expectation inside the
  // loop lands in this string too, and its text shows up in the comparison below.
  const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  // Guards against a pass on a corpus that is nearly empty or only partly checked out.
  EXPECT_GT(files, 300u);
}

TEST_F(Corpus, PngSuiteGoodFilesLoadAndCorruptOnesAreRefused) {
  // Not recursive: the subfolders, such as png/extra and png/bad, do not follow the suite's naming
  // and stay out of this check.
  for (const auto& entry : fs::directory_iterator(SharedTestData("png"))) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".png") continue;
    // PngSuite marks its deliberately broken files with a leading x.
    const bool corrupt = file[0] == 'x';
    EXPECT_EQ(Loaded("png/" + file) != nullptr, !corrupt) << file;
  }
}

// The manifest records what libtiff's own converter made of each file through the same RGBA
// call the reader uses.
TEST_F(Corpus, TiffOutcomesMatchLibtiffsOwnConverter) {
  std::ifstream manifest(SharedTestData("manifest.tsv"));
  ASSERT_TRUE(manifest);
  std::string line;
  // Drops the header row.
  std::getline(manifest, line);
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    // Splits at tabs and keeps empty fields, so "a", tab, tab, "b" gives three columns and the
    // outcome stays at index 12. The text after the last tab is added once the loop ends.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      columns.push_back(line.substr(start, tab - start));
    columns.push_back(line.substr(start));
    // Rows too short to have an outcome, rows for other formats and rows with a blank outcome say
    // nothing about libtiff, so they are passed over.
    if (columns.size() < 13 || columns[0].rfind("tiff/", 0) != 0 || columns[12].empty()) continue;
    const bool converted = columns[12].rfind("ok", 0) == 0;
    // A missing file could otherwise pass for a refusal and agree with a row that records a failed
    // conversion.
    ASSERT_TRUE(fs::is_regular_file(SharedTestData(columns[0]))) << columns[0];
    EXPECT_EQ(Loaded(columns[0]) != nullptr, converted) << columns[0] << ": " << columns[12];
    ++checked;
  }
  EXPECT_GT(checked, 90);
}

// Expected facts of one file. The bits are per pixel over all channels, so 16-bit colour without
// alpha is 48, and a dpi of 0 stands for no usable resolution.
struct KnownFile {
  const char* name;
  int width, height, bits;
  float dpi;
};

// Resolutions are expected in dots per inch whatever unit the file uses: 1000 per metre times
// 0.0254 is 25.4, and 200 per centimetre times 2.54 is 508.
TEST_F(Corpus, KnownPicturesAndResolutions) {
  const KnownFile known[] = {
      {"png/cdun2c08.png", 32, 32, 24, 25.4f},  // pHYs 1000 per metre
      {"png/cdfn2c08.png", 8, 32, 24, 0},       // pHYs with unit 0
      {"png/basn2c16.png", 32, 32, 48, 0},
      {"png/basn4a08.png", 32, 32, 32, 0},
      {"png/tbbn3p08.png", 32, 32, 32, 0},
      {"png/basn3p08.png", 32, 32, 24, 0},
      {"png/extra/pillow/transparent.png", 200, 150, 32, 72.009f},
      {"jpeg/pillow/rgb.jpg", 100, 100, 24, 300},
      {"jpeg/pillow/hopper_gray.jpg", 128, 128, 24, 96},
      {"jpeg/pillow/jfif_unit_cm.jpg", 1, 1, 24, 2.54f},
      {"jpeg/wuffs/hibiscus.primitive.jpeg", 312, 442, 24, 93.98f},
      {"jpeg/pillow/exif-200dpcm.jpg", 200, 200, 24, static_cast<float>(200 * 2.54)},  // no JFIF: EXIF in cm
      {"jpeg/pillow/exif-72dpi-int.jpg", 500, 450, 24, 72},                            // JFIF without a unit
      {"jpeg/wuffs/peacock.progressive.jpeg", 100, 75, 24, 0},
      {"tiff/pillow/hopper_float_dpi_3.tif", 128, 128, 24, static_cast<float>(72.8f * 2.54)},
      {"tiff/pillow/hopper_float_dpi_None.tif", 128, 128, 24, 72.8f},
      {"tiff/libtiff-test/32bpp-None.tiff", 162, 20, 32, 72.009f},
      {"tiff/pillow/tiff_wrong_bits_per_sample_3.tiff", 512, 256, 32, 150},  // RGBA without ExtraSamples
      {"tiff/pillow/multipage.tiff", 10, 10, 24, 0},
      {"tiff/libtiff-test/lzw-single-strip.tiff", 7795, 3122, 24, 400},
  };
  for (const KnownFile& k : known) {
    const Bitmap* bitmap = Loaded(k.name);
    ASSERT_NE(bitmap, nullptr) << k.name;
    EXPECT_EQ(bitmap->width, k.width) << k.name;
    EXPECT_EQ(bitmap->height, k.height) << k.name;
    EXPECT_EQ(bitmap->BitsPerPixel(), k.bits) << k.name;
    EXPECT_FLOAT_EQ(Cached(k.name).dpi, k.dpi) << k.name;
  }
  (void)TakeFailureReason();
  // Calls the reader directly, since a cached result would not run it again and would leave no
  // reason to take. The reason discarded just before keeps one from the loads above out of the
  // comparison.
  EXPECT_EQ(LoadJpeg(SharedTestData("jpeg/jpegsuite/extended_huffman/32x32x12_grayscale.jpg")).bitmap, nullptr);
  EXPECT_EQ(TakeFailureReason(), "12-bit JPEG is not supported");
  // CMYK and YCCK JPEGs open as RGB.
  for (const char* cmyk : {"jpeg/pillow/pil_sample_cmyk.jpg", "jpeg/jpegsuite/baseline/32x32x8_cmyk.jpg",
                           "jpeg/jpegsuite/baseline/32x32x8_cmyk_interleaved.jpg"}) {
    ASSERT_NE(Loaded(cmyk), nullptr) << cmyk;
    EXPECT_EQ(Loaded(cmyk)->BitsPerPixel(), 24) << cmyk;
  }
}

// The corpus's 16-bit files are read at 16 bits: their samples are not all 8-bit levels
// widened, and grey ones say they are grey.
TEST_F(Corpus, SixteenBitFilesKeepSixteenBits) {
  const struct {
    const char* name;
    SampleFormat format;
    bool grey;
  } files[] = {
      {"png/basn0g16.png", kBgr16, true},       {"png/basn2c16.png", kBgr16, false},
      {"png/basn4a16.png", kBgra16, true},      {"png/basn6a16.png", kBgra16, false},
      {"png/tbbn2c16.png", kBgra16, false},     {"png/basi6a16.png", kBgra16, false},
      {"tiff/libtiff-test/minisblack-1c-16b.tiff", kBgr16, true},
      {"tiff/libtiff-test/rgb-3c-16b.tiff", kBgr16, false},
      {"tiff/libtiffpic/depth/flower-rgb-contig-16.tif", kBgr16, false},
      {"tiff/image-tiff/seq/seq-4c-16b-rgba-5181991f.tiff", kBgra16, false},
      {"tiff/pillow/tiff_16bit_RGBa.tiff", kBgra16, false},
  };
  for (const auto& f : files) {
    const Bitmap* bitmap = Loaded(f.name);
    ASSERT_NE(bitmap, nullptr) << f.name;
    EXPECT_EQ(bitmap->format, f.format) << f.name;
    EXPECT_EQ(Cached(f.name).grey, f.grey) << f.name;
    // One sample that does not survive narrowing to 8 bits and widening back proves that finer
    // levels were kept. The search stops after the first row that has one.
    bool fine = false;
    for (std::int32_t y = 0; y < bitmap->height && !fine; ++y) {
      const std::uint8_t* row = bitmap->MemoryRow(y);
      for (std::size_t i = 0; i < std::size_t{bitmap->format.channels} * static_cast<std::size_t>(bitmap->width); ++i) {
        std::uint16_t v;
        // Copied out because the row is a byte pointer, and reading it through a 16-bit pointer
        // could break alignment and aliasing rules.
        std::memcpy(&v, row + 2 * i, 2);
        fine = fine || WidenSample(NarrowSample(v)) != v;
      }
    }
    EXPECT_TRUE(fine) << f.name << ": every sample is an 8-bit level";
  }
}

// The same page stored in orientations 1 to 4. The pages were rendered separately and
// differ in a few pixels, so each must match the first far better than any flip of it does.
TEST_F(Corpus, TiffOrientationsTwoToFourLoadUpright) {
  const Bitmap* upright = Loaded("tiff/pillow/g4_orientation_1.tif");
  ASSERT_NE(upright, nullptr);
  const int w = upright->width, h = upright->height;
  for (const char* name : {"tiff/pillow/g4_orientation_2.tif", "tiff/pillow/g4_orientation_3.tif",
                           "tiff/pillow/g4_orientation_4.tif"}) {
    const Bitmap* turned = Loaded(name);
    ASSERT_NE(turned, nullptr) << name;
    ASSERT_EQ(turned->width, w);
    ASSERT_EQ(turned->height, h);
    // Matching pixels when the loaded page is compared as it is, mirrored, flipped, and both.
    auto blue = [](const Bitmap* b, int x, int y) { return b->RowFromBottom(y)[3 * x]; };
    // Index 0 counts matches with the page as loaded, 1 mirrored left to right, 2 flipped top to
    // bottom, 3 both, which is a half turn.
    int matches[4] = {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int want = blue(upright, x, y);
        matches[0] += blue(turned, x, y) == want;
        matches[1] += blue(turned, w - 1 - x, y) == want;
        matches[2] += blue(turned, x, h - 1 - y) == want;
        matches[3] += blue(turned, w - 1 - x, h - 1 - y) == want;
      }
    // On a page of 100 by 100, more than 9900 pixels must match as loaded and fewer than 9500
    // under any flip. The second bound also shows that the page is not so symmetric that a wrong
    // orientation would go unnoticed.
    EXPECT_GT(matches[0], w * h * 99 / 100) << name;
    for (int flip = 1; flip < 4; ++flip) EXPECT_LT(matches[flip], w * h * 95 / 100) << name << " flip " << flip;
  }
}

TEST_F(Corpus, InterlacedPngsLoadLikeTheirTwins) {
  int pairs = 0;
  for (const std::string& name : PicturesUnder("png")) {
    // basi0g01 <-> basn0g01, s01i3p01 <-> s01n3p01
    const std::string file = fs::path(name).filename().string();
    const bool basic = file.rfind("basi", 0) == 0;
    // Covers the odd-size names: "s01i3p01.png" is 12 characters long with the interlace letter at
    // index 3, the same place as in "basi0g01.png".
    const bool odd = file.size() == 12 && file[0] == 's' && file[3] == 'i';
    if (!basic && !odd) continue;
    std::string twin = name;
    // Changes the letter in the full relative name. For "png/basi0g01.png" that is 16 - 12 + 3 =
    // 7, the "i" of the file name, which gives "png/basn0g01.png".
    twin[name.size() - file.size() + 3] = 'n';
    const Bitmap* interlaced = Loaded(name);
    const Bitmap* plain = Loaded(twin);
    ASSERT_NE(interlaced, nullptr) << name;
    ASSERT_NE(plain, nullptr) << twin;
    EXPECT_EQ(interlaced->BitsPerPixel(), plain->BitsPerPixel()) << name;
    EXPECT_EQ(RowBytesTopFirst(*interlaced), RowBytesTopFirst(*plain)) << name;
    EXPECT_EQ(Cached(name).dpi, Cached(twin).dpi) << name;
    ++pairs;
  }
  EXPECT_GT(pairs, 20);
}

// The two header facts that decide whether a file can be compared with libpng's simplified reader.
// A depth of 0 means that no complete IHDR was found.
struct PngFacts {
  bool gamma = false;
  int bitDepth = 0;
};

// Walks the chunks without libpng. A chunk is a 4-byte big-endian length, a 4-byte type, the data
// and a 4-byte CRC, so the next one starts 12 + length bytes on: after the 8-byte signature, an
// IHDR of 13 bytes leads to offset 33.
PngFacts FactsOf(const std::string& bytes) {
  PngFacts facts;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // The top byte is widened before the shift, since a value of 0x80 or more moved up 24 bits
    // would not fit in an int.
    const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    const std::string type = bytes.substr(at + 4, 4);
    // The data starts at p[8] with width and height, 4 bytes each, which puts the bit depth at
    // p[16]. The size check keeps that read inside a truncated file.
    if (type == "IHDR" && length >= 13 && at + 8 + 13 <= bytes.size()) facts.bitDepth = p[16];
    if (type == "gAMA") facts.gamma = true;
    // PNG requires gAMA to come before the image data, so nothing of interest follows.
    if (type == "IDAT") break;
    at += 12 + length;
  }
  return facts;
}

// Files without gAMA need no gamma correction, so libpng's simplified reader must give the
// very same bytes. (16-bit files are left out: that reader takes them as linear light.)
TEST_F(Corpus, PngsWithoutGammaMatchTheSimplifiedReader) {
  int compared = 0;
  for (const std::string& name : PicturesUnder("png")) {
    if (name.rfind("png/bad/", 0) == 0) continue;
    const PngFacts facts = FactsOf(ReadBytes(SharedTestData(name)));
    if (facts.gamma || facts.bitDepth > 8) continue;
    const Bitmap* bitmap = Loaded(name);
    if (bitmap == nullptr) continue;  // the corrupt files, refused above
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, SharedTestData(name).c_str())) continue;
    // Must be set between the two libpng calls: the buffer size below is computed from it, and
    // finishing the read converts to it. Matching the bitmap's own channels lets the bytes be
    // compared directly.
    image.format = bitmap->BitsPerPixel() == 32 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, top row first, the order that
    // RowBytesTopFirst is named for.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) continue;
    EXPECT_EQ(RowBytesTopFirst(*bitmap), pixels) << name;
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

// A gamma of 1.0 marks linear samples, which must be raised for display, while a file tagged with
// the usual gamma must load byte for byte like the untagged one.
TEST_F(Corpus, GammaOneIsBrightenedAndTheUsualGammaIsNot) {
  const Bitmap* vanilla = Loaded("png/extra/wuffs/red-blue-gradient.vanilla.png");
  const Bitmap* usual = Loaded("png/extra/wuffs/red-blue-gradient.gamma2dot2.png");
  const Bitmap* one = Loaded("png/extra/wuffs/red-blue-gradient.gamma1dot0.png");
  ASSERT_TRUE(vanilla && usual && one);
  const std::vector<std::uint8_t> plain = RowBytesTopFirst(*vanilla);
  EXPECT_EQ(RowBytesTopFirst(*usual), plain);
  const std::vector<std::uint8_t> bright = RowBytesTopFirst(*one);
  ASSERT_EQ(bright.size(), plain.size());
  std::size_t brighter = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Correction may leave a byte alone but must not darken it. Black and full samples stay put
    // under a gamma curve, so the check after the loop asks for more than a quarter of the bytes
    // to rise, not all of them.
    EXPECT_GE(bright[i], plain[i]) << i;
    brighter += bright[i] > plain[i];
  }
  EXPECT_GT(brighter, plain.size() / 4);
}

}  // namespace
