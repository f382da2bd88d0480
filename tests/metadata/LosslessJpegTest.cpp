// JPEG quarter turns saved without re-encoding, checked against jpegtran, and the re-encoding
// where a lossless turn cannot be perfect.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdlib>

#include "tests/metadata/MetadataReadBack.h"
#include "formats/Jpeg.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/ScriptedPrompts.h"
#include "tests/support/ScratchDirTest.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool HaveJpegtran() { return std::system("command -v jpegtran >/dev/null 2>&1") == 0; }

int MaxDifference(const Bitmap& a, const Bitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const auto p = TopPixel(a, x, y), q = TopPixel(b, x, y);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
    }
  return worst;
}

bool IsProgressiveFile(const std::vector<std::uint8_t>& file) {
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC2) return true;
  return false;
}

class LosslessJpegTest : public ScratchDirTest {
 protected:
  // A JPEG of `width` x `height` (no metadata) at source.jpg.
  std::string MakeSource(int width, int height, bool progressive = false) {
    SaveOptions options;
    options.jpegQuality = 85;
    options.jpegProgressive = progressive;
    EXPECT_TRUE(SaveBitmap(SaveJpeg, Path("source.jpg"), *PatternBitmap(width, height), options));
    return Path("source.jpg");
  }
  // Opens `source`, turns it by `degrees` and saves it as out.jpg.
  void TurnAndSave(const std::string& source, double degrees) {
    ASSERT_EQ(OpenImageFile(state, prompts, source), 1);
    state.edit.Apply(state.edit.Params().WithAngle(degrees * kPi / 180.0));
    UpdateRotatedImage(state);
    ASSERT_EQ(SaveImageFile(state, prompts, Path("out.jpg")), 1);
  }
  BitmapPtr Jpegtran(const std::string& arguments, const std::string& source) {
    const std::string command = "jpegtran " + arguments + " -outfile '" + Path("ref.jpg") + "' '" + source + "'";
    if (std::system(command.c_str()) != 0) return nullptr;
    return LoadJpeg(Path("ref.jpg")).bitmap;
  }

  AppState state;
  ScriptedPrompts prompts{true};
};

struct TurnCase {
  double degrees;
  const char* jpegtran;
  bool optimizedSource;  // Huffman tables made for the picture, as cameras write them
};

class QuarterTurns : public LosslessJpegTest, public ::testing::WithParamInterface<TurnCase> {};

// A positive angle turns counter-clockwise: +90 is jpegtran's -rotate 270.
TEST_P(QuarterTurns, GiveJpegtransPixelsAtTheSourcesSize) {
  if (!HaveJpegtran()) GTEST_SKIP() << "jpegtran is not installed";
  std::string source = MakeSource(64, 48);
  if (GetParam().optimizedSource) {
    const std::string command = "jpegtran -optimize -outfile '" + Path("optimized.jpg") + "' '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    source = Path("optimized.jpg");
  }
  TurnAndSave(source, GetParam().degrees);
  const BitmapPtr reference = Jpegtran(GetParam().jpegtran, source);
  ASSERT_TRUE(reference);
  const BitmapPtr saved = LoadJpeg(Path("out.jpg")).bitmap;
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->width, reference->width);
  ASSERT_EQ(saved->height, reference->height);
  EXPECT_EQ(MaxDifference(*saved, *reference), 0);
  const double sourceSize = static_cast<double>(FileBytes(source).size());
  EXPECT_NEAR(static_cast<double>(FileBytes(Path("out.jpg")).size()), sourceSize, 0.02 * sourceSize);
}

INSTANTIATE_TEST_SUITE_P(Turns, QuarterTurns,
                         ::testing::Values(TurnCase{90, "-perfect -rotate 270", false},
                                           TurnCase{0, "-copy all", false},
                                           TurnCase{-90, "-perfect -rotate 90", false},
                                           TurnCase{180, "-perfect -rotate 180", false},
                                           TurnCase{450, "-perfect -rotate 270", false},
                                           // turn factors of exactly a quarter turn
                                           TurnCase{90.0001, "-perfect -rotate 270", false},
                                           TurnCase{90, "-perfect -rotate 270", true},
                                           TurnCase{0, "-copy all", true}));

// 50 x 37 is no multiple of the 16 x 16 blocks: encoded afresh, it is the engine's rendering.
TEST_F(LosslessJpegTest, AnImperfectTurnIsReEncoded) {
  TurnAndSave(MakeSource(50, 37), 90);
  const BitmapPtr saved = LoadJpeg(Path("out.jpg")).bitmap;
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->width, state.rendering.Whole()->width);
  ASSERT_EQ(saved->height, state.rendering.Whole()->height);
  EXPECT_LE(MaxDifference(*saved, *state.rendering.Whole()), 12);
}

TEST_F(LosslessJpegTest, AProgressiveSourceStaysProgressive) {
  TurnAndSave(MakeSource(64, 48, true), 90);
  EXPECT_TRUE(IsProgressiveFile(FileBytes(Path("out.jpg"))));
  EXPECT_EQ(LoadJpeg(Path("out.jpg")).bitmap->width, 48);
}

// The phone picture's Orientation 6 composed with a +90 turn is no change of the stored rows,
// and the markers are the corrected ones.
TEST_F(LosslessJpegTest, TheFilesOrientationComposesWithTheTurn) {
  TurnAndSave(MetadataData("phone.jpg"), 90);
  const BitmapPtr saved = LoadJpeg(Path("out.jpg")).bitmap;
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width, 48);
  EXPECT_EQ(saved->height, 32);
  if (HaveJpegtran()) {
    // The stored rows without the EXIF block that would turn them.
    const BitmapPtr stored = Jpegtran("-copy none", MetadataData("phone.jpg"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(MaxDifference(*saved, *stored), 0);
  }
  const ReadBack metadata = ReadBackMetadata(Path("out.jpg"));
  EXPECT_EQ(metadata.exif.at("Exif.Image.Orientation"), "1");
  EXPECT_EQ(metadata.exif.at("Exif.Image.Make"), "Morvane");
  EXPECT_EQ(metadata.exif.at("Exif.Photo.PixelXDimension"), "48");
  EXPECT_EQ(metadata.exif.count("Exif.Thumbnail.JPEGInterchangeFormat"), 1u) << "made anew";
  EXPECT_EQ(metadata.xmp.at("Xmp.tiff.Orientation"), "1");
  EXPECT_EQ(metadata.icc, FileBytes(MetadataData("adobe-rgb.icc")));
  EXPECT_FALSE(metadata.iptc.empty());
}

// A turn that is not a quarter turn, or a quality asked for, encodes afresh.
TEST_F(LosslessJpegTest, OtherTurnsAndAskedQualitiesReEncode) {
  const std::string source = MakeSource(64, 48);
  TurnAndSave(source, 90.5);
  EXPECT_NE(state.rendering.Whole()->width, 48);
  state.saveChoices.losslessJpeg = false;
  state.saveChoices.jpegQuality = 40;
  TurnAndSave(source, 90);
  EXPECT_LT(FileBytes(Path("out.jpg")).size(), FileBytes(source).size() * 9 / 10) << "encoded at quality 40";
}

}  // namespace
