// The reader on real files: one picture stored in many layouts must decode to the same
// pixels, and every file of the public BMP corpus loads or is refused cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "BmpFixtures.h"
#include "formats/Bmp.h"
#include "tests/support/Pictures.h"
#include "tests/support/PixelAt.h"

namespace bmp_test {
namespace {

// Decodes stored BMP files and compares pixels, not file bytes. The first tests use one 127 x 64
// picture: Bgra brings each layout to 32-bit bottom-up form, LargestDifference compares two such
// results, and rgb24.bmp is itself checked against its raw rows so that it can serve as a
// reference. The sweep then walks a larger corpus, checks which files load, and saves and reloads
// those that do. It is skipped when the corpus folder is absent.
const std::string kData = std::string(SPINDRA_TEST_DATA) + "/bmp/";

// A failed load is reported here and gives an empty vector, which LargestDifference turns into a
// mismatch, so callers need no null check.
std::vector<std::uint8_t> Bgra(const std::string& name) {
  float dpi = 0;
  BitmapPtr bitmap = BitmapOf(LoadBmp(kData + name), &dpi);
  EXPECT_NE(bitmap, nullptr) << name;
  if (!bitmap) return {};
  EXPECT_EQ(bitmap->width, 127);
  EXPECT_EQ(bitmap->height, 64);
  std::vector<std::uint8_t> out(127 * 64 * 4);
  EXPECT_TRUE(ConvertTo32BottomUp(*bitmap, out));
  return out;
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // 256 is more than two bytes can differ by, so it exceeds any tolerance. Without the empty
  // check, two files that both failed to load would count as equal.
  if (a.size() != b.size() || a.empty()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST(BmpCorpusTest, TrueColourReferenceMatchesTheFilesRawRows) {
  // rgb24.bmp: 127 x 64, bottom-up rows of 384 bytes from offset 54.
  const Bytes file = ReadFile(kData + "rgb24.bmp");
  // A row has 127 * 3 = 381 bytes of colour, padded to 384, so the file is 54 + 24576 = 24630
  // bytes.
  ASSERT_EQ(file.size(), 54u + 384u * 64u);
  const std::vector<std::uint8_t> pixels = Bgra("rgb24.bmp");
  ASSERT_FALSE(pixels.empty());
  for (std::size_t y = 0; y < 64; ++y)
    for (std::size_t x = 0; x < 127; ++x)
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_EQ(pixels[(y * 127 + x) * 4 + c], file[54 + y * 384 + x * 3 + c]) << x << "," << y;
}

struct SamePicture {
  const char* file;
  const char* reference;
  int tolerance;  // 16-bit channels are the reference rounded to 5 or 6 bits
};

TEST(BmpCorpusTest, OnePictureInManyLayoutsDecodesAlike) {
  // Five bits step by 255 / 31, about 8.2, so a channel rounded to the nearest step is off by at
  // most 4. Layouts that store the same values must match exactly.
  const std::vector<SamePicture> cases = {
      {"rgb32.bmp", "rgb24.bmp", 0},        {"rgb32bf.bmp", "rgb24.bmp", 0},
      {"rgb24pal.bmp", "rgb24.bmp", 0},     {"rgb16.bmp", "rgb24.bmp", 4},
      {"rgb16bfdef.bmp", "rgb16.bmp", 0},   {"rgb16-565.bmp", "rgb24.bmp", 4},
      {"pal8rle.bmp", "pal8.bmp", 0},       {"pal8topdown.bmp", "pal8.bmp", 0},
      {"pal8os2.bmp", "pal8.bmp", 0},       {"pal4rle.bmp", "pal4.bmp", 0},
  };
  for (const SamePicture& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_LE(LargestDifference(Bgra(c.file), Bgra(c.reference)), c.tolerance);
  }
  // The two 16-bit layouts really differ: 5-6-5 keeps a sixth green bit.
  EXPECT_GT(LargestDifference(Bgra("rgb16-565.bmp"), Bgra("rgb16.bmp")), 0);
}

class BmpCorpusSweep : public ScratchDir {};

TEST_F(BmpCorpusSweep, EveryFileLoadsOrIsRefusedCleanly) {
  const fs::path root = fs::path(SPINDRA_SHARED_TESTDATA) / "bmp";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no BMP corpus at " << root;

  // Good files refused on purpose: their pixels start after byte 1078.
  const std::set<std::string> lateOffset = {"good/pal8v4.bmp", "good/pal8v5.bmp", "good/rgb16-565pal.bmp"};
  const std::set<std::string> mustRefuse = {"x/ba-bm.bmp",          "bad/reallybig.bmp",   "bad/badwidth.bmp",
                                            "bad/rletopdown.bmp",    "bad/badbitcount.bmp", "bad/badheadersize.bmp",
                                            "bad/badpalettesize.bmp"};
  // Cut short: the rows it holds, and a record of how many of how many.
  const std::string cutShort = "bad/shortfile.bmp";
  int files = 0, loaded = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string name = fs::relative(entry.path(), root).generic_string();
    SCOPED_TRACE(name);
    ++files;
    float dpi = -1;
    LoadedPicture picture = LoadBmp(entry.path().string());
    if (name == cutShort) {
      ASSERT_TRUE(picture.shortRead);
      ASSERT_TRUE(picture.bitmap);
      EXPECT_EQ(picture.bitmap->height, picture.shortRead->rowsRead);
      EXPECT_LT(picture.shortRead->rowsRead, picture.shortRead->rows);
    }
    BitmapPtr bitmap = BitmapOf(std::move(picture), &dpi);
    const bool good = name.rfind("good/", 0) == 0;
    if (good) {
      EXPECT_EQ(bitmap == nullptr, lateOffset.count(name) == 1);
    }
    if (mustRefuse.count(name)) {
      EXPECT_EQ(bitmap, nullptr);
    }
    if (!bitmap) continue;
    ++loaded;

    ASSERT_GT(bitmap->width, 0);
    ASSERT_GT(bitmap->height, 0);
    ASSERT_GE(bitmap->pixels.size(), bitmap->stride * static_cast<std::size_t>(bitmap->height));
    if (good) {
      EXPECT_EQ(dpi, name == "good/pal8-0.bmp" || name == "good/pal8os2.bmp" ? 0.0f : 72.009f);
    }

    // Whatever was loaded saves and reloads to the same pixels.
    ASSERT_EQ(SaveBitmap(SaveBmp, Path("copy.bmp"), *bitmap, {.dpi = dpi}), 1);
    float dpiBack = 0;
    BitmapPtr back = BitmapOf(LoadBmp(Path("copy.bmp")), &dpiBack);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dpiBack, dpi);
    EXPECT_EQ(back->format, bitmap->format);
    EXPECT_EQ(Pixels32(*back), Pixels32(*bitmap));
  }
  EXPECT_GT(files, 80);
  EXPECT_GT(loaded, 40);
}

}  // namespace
}  // namespace bmp_test
