// A 16-bit picture opened, turned and saved: kept at 16 bits where the format keeps them,
// narrowed once, by rounding, where it does not; grey kept as grey.

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "formats/Png.h"
#include "formats/Tiff.h"
#include "platform/PictureLimit.h"
#include "session/Render.h"
#include "tests/session/FlowFixture.h"
#include "tests/support/PixelAt.h"

namespace {

// Every sample of a picture as 16-bit words B, G, R, A (alpha 65535 without one), row by row
// from the top; an 8-bit picture's samples widened.
std::vector<std::uint16_t> Words(const Bitmap& bitmap) {
  std::vector<std::uint16_t> words;
  const std::size_t channels = bitmap.format.channels;
  for (std::int32_t y = bitmap.height - 1; y >= 0; --y) {
    const std::uint8_t* row = bitmap.RowFromBottom(y);
    for (std::int32_t x = 0; x < bitmap.width; ++x)
      for (std::size_t c = 0; c < 4; ++c) {
        std::uint16_t v = 65535;
        if (c < channels && IsSixteenBit(bitmap.format))
          std::memcpy(&v, row + 2 * (channels * static_cast<std::size_t>(x) + c), 2);
        else if (c < channels)
          v = WidenSample(row[channels * static_cast<std::size_t>(x) + c]);
        words.push_back(v);
      }
  }
  return words;
}

// The same words turned a quarter counter-clockwise: output row y, column x is the source's
// row x, column (width - 1 - y), counted from the top.
std::vector<std::uint16_t> TurnedQuarter(const std::vector<std::uint16_t>& words, int width, int height) {
  std::vector<std::uint16_t> out(words.size());
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < height; ++x)
      std::memcpy(&out[4 * (static_cast<std::size_t>(y) * height + x)],
                  &words[4 * (static_cast<std::size_t>(x) * width + (width - 1 - y))], 8);
  return out;
}

class SixteenBitSaveTest : public FlowFixture {
 protected:
  void Open(const std::string& fixture) {
    ASSERT_TRUE(OpenImageFile(state, prompts, Place(fixture, fixture)));
    ASSERT_TRUE(IsSixteenBit(state.document.sourceBitmap->format));
  }
  void Turn(double radians) {
    state.edit.Apply(state.edit.Params().WithAngle(radians));
    UpdateRotatedImage(state);
  }
  LoadedPicture SaveAndReload(const std::string& name) {
    const std::string out = Scratch(name);
    EXPECT_TRUE(SaveImageFile(state, prompts, out)) << name;
    return FormatOf(FileTypeFromPath(out)).read(out);
  }
};

TEST_F(SixteenBitSaveTest, NoTurnAndQuarterTurnsKeepEveryBit) {
  for (const char* fixture : {"deep.png", "deep.tiff"}) {
    for (const char* output : {"out.png", "out.tiff"}) {
      SCOPED_TRACE(std::string(fixture) + " to " + output);
      Open(fixture);
      const Bitmap& source = *state.document.sourceBitmap;
      const std::vector<std::uint16_t> words = Words(source);

      Turn(0);
      LoadedPicture same = SaveAndReload(output);
      ASSERT_TRUE(same.bitmap);
      EXPECT_EQ(same.bitmap->format, source.format);
      EXPECT_EQ(Words(*same.bitmap), words);

      Turn(std::numbers::pi / 2);
      LoadedPicture quarter = SaveAndReload(output);
      ASSERT_TRUE(quarter.bitmap);
      ASSERT_EQ(quarter.bitmap->width, source.height);
      EXPECT_TRUE(IsSixteenBit(quarter.bitmap->format));
      EXPECT_EQ(Words(*quarter.bitmap), TurnedQuarter(words, source.width, source.height));
      // The screen shows the same turn, narrowed.
      const std::vector<std::uint16_t> shown = Words(*state.rendering.Whole());
      const std::vector<std::uint16_t> saved = Words(*quarter.bitmap);
      ASSERT_EQ(shown.size(), saved.size());
      for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], WidenSample(NarrowSample(saved[i]))) << i;
    }
  }
}

// Turned by any angle, with both interpolations, the save keeps 16 bits a sample: within a
// level of the screen's rendering, which turned the source narrowed.
TEST_F(SixteenBitSaveTest, AnyTurnIsSavedAtSixteenBits) {
  Open("deep.png");
  for (const Interpolation interpolation : {Interpolation::Bilinear, Interpolation::Sharp}) {
    state.interpolation = interpolation;
    Turn(0.5);
    LoadedPicture turned = SaveAndReload("out.png");
    ASSERT_TRUE(turned.bitmap);
    EXPECT_EQ(turned.bitmap->format, kBgra16);
    const std::vector<std::uint16_t> shown = Words(*state.rendering.Whole());
    const std::vector<std::uint16_t> saved = Words(*turned.bitmap);
    ASSERT_EQ(shown.size(), saved.size());
    int between = 0;  // samples no 8-bit level gives
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // The colour of a pixel all but transparent is hardly kept by either: its alpha is.
      const bool faint = i % 4 != 3 && shown[i - i % 4 + 3] < 16 * 257;
      if (!faint) {
        ASSERT_NEAR(shown[i] / 257, NarrowSample(saved[i]), 1) << i;
      }
      between += WidenSample(NarrowSample(saved[i])) != saved[i];
    }
    EXPECT_GT(between, static_cast<int>(saved.size()) / 4);
  }
}

// Where the 16-bit turn does not fit the memory bound but the screen's does, the save is made
// at 8 bits rather than refused.
TEST_F(SixteenBitSaveTest, ATurnTooLargeAtSixteenBitsIsSavedAtEight) {
  Open("deep.png");
  SetMaxPicturePixelsForTesting(2000);  // 16-bit pictures get fewer pixels: the 32 x 32 source fits
  Turn(0.5);
  ASSERT_LT(32u * 32u, MaxPicturePixels(16));
  ASSERT_GT(static_cast<std::uint64_t>(state.rendering.Width()) * static_cast<std::uint64_t>(state.rendering.Height()), MaxPicturePixels(16));
  LoadedPicture turned = SaveAndReload("out.png");
  SetMaxPicturePixelsForTesting(0);
  ASSERT_TRUE(turned.bitmap);
  EXPECT_EQ(turned.bitmap->format, kBgra8);
  EXPECT_TRUE(prompts.errors.empty());
}

// The colour type (PNG) and photometric and samples (TIFF) a file was written with.
int PngColourType(const std::string& path) {
  const std::string bytes = [&] {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string head(26, '\0');
    if (f) {
      head.resize(std::fread(head.data(), 1, head.size(), f));
      std::fclose(f);
    }
    return head;
  }();
  return bytes.size() == 26 ? static_cast<unsigned char>(bytes[25]) : -1;
}

std::pair<int, int> TiffPhotometricAndSamples(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return {-1, -1};
  std::uint16_t photometric = 0, samples = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFClose(tif);
  return {photometric, samples};
}

TEST_F(SixteenBitSaveTest, GreyStaysGreyUnlessAColourIsLaidUnder) {
  Open("grey16.png");
  EXPECT_TRUE(state.document.sourceGrey);
  const struct {
    double angle;
    ColorRef background;
    int pngType;
    int tiffSamples;
  } cases[] = {
      {0, kNoColor, PNG_COLOR_TYPE_GRAY, 1},
      {0.5, kNoColor, PNG_COLOR_TYPE_GRAY_ALPHA, 2},          // the corners add alpha
      {0.5, MakeColorRef(90, 90, 90), PNG_COLOR_TYPE_GRAY, 1}, // a grey background keeps grey
      {0.5, MakeColorRef(255, 0, 0), PNG_COLOR_TYPE_RGB, 3},   // a red one makes colour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " " + std::to_string(c.background));
    state.edit.Apply(state.edit.Params().WithAngle(c.angle).WithBackground(c.background));
    UpdateRotatedImage(state);
    ASSERT_TRUE(SaveImageFile(state, prompts, Scratch("g.png")));
    EXPECT_EQ(PngColourType(Scratch("g.png")), c.pngType);
    ASSERT_TRUE(SaveImageFile(state, prompts, Scratch("g.tiff")));
    const auto [photometric, samples] = TiffPhotometricAndSamples(Scratch("g.tiff"));
    EXPECT_EQ(samples, c.tiffSamples);
    EXPECT_EQ(photometric, c.tiffSamples < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    // Both hold the same 16-bit picture.
    const LoadedPicture png = LoadPng(Scratch("g.png"));
    const LoadedPicture tiff = LoadTiff(Scratch("g.tiff"));
    ASSERT_TRUE(png.bitmap && tiff.bitmap);
    EXPECT_TRUE(IsSixteenBit(png.bitmap->format));
    EXPECT_EQ(Words(*png.bitmap), Words(*tiff.bitmap));
    EXPECT_EQ(png.grey, c.tiffSamples < 3);
  }
}

// 0xFE00 is nearest 253 x 257: a writer of 8 bits a sample gets 253, where keeping the high
// byte would give 254. The left half is coloured, the right half grey (which a JPEG keeps
// exactly, in blocks of its own).
TEST_F(SixteenBitSaveTest, EightBitFormatsGetSamplesRoundedOnce) {
  BitmapPtr flat = CreateBitmap(32, 16, kBgr16);
  ASSERT_TRUE(flat);
  const std::uint16_t colour[3] = {0xFE00, 0x0080, 0x0081};  // 253, 0 and 1 rounded
  const std::uint16_t grey[3] = {0xFE00, 0xFE00, 0xFE00};
  for (std::int32_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x < 32; ++x) std::memcpy(flat->MemoryRow(y) + 6 * x, x < 16 ? colour : grey, 6);
  ASSERT_TRUE(SaveBitmap(SavePng, Scratch("flat.png"), *flat, SaveOptions{}));
  ASSERT_TRUE(OpenImageFile(state, prompts, Scratch("flat.png")));
  for (const char* name : {"flat.bmp", "flat.gif", "flat.jpg"}) {
    SCOPED_TRACE(name);
    const std::string out = Scratch(name);
    ASSERT_TRUE(SaveImageFile(state, prompts, out));
    const LoadedPicture back = FormatOf(FileTypeFromPath(out)).read(out);
    ASSERT_TRUE(back.bitmap);
    EXPECT_FALSE(IsSixteenBit(back.bitmap->format));
    EXPECT_EQ(PixelAt(*back.bitmap, 24, 8, Rows::FromTop), (Bgra{253, 253, 253, 255}));
    if (FileTypeFromPath(out) != kFileTypeJpeg) {
      EXPECT_EQ(PixelAt(*back.bitmap, 7, 8, Rows::FromTop), (Bgra{253, 0, 1, 255}));
    }
  }
}

}  // namespace
