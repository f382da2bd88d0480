// The phone picture's metadata through the save flow into each format that holds it.

#include <gtest/gtest.h>

#include <numbers>

#include "tests/metadata/MetadataReadBack.h"
#include "session/Flows.h"
#include "session/Render.h"
#include "session/ScriptedPrompts.h"
#include "tests/support/ScratchDirTest.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool IsRational(const std::string& text) {
  return text.find('/') != std::string::npos && text.find(' ') == std::string::npos;
}
// libtiff keeps the rationals of its EXIF directory as single floats, so a TIFF gives back
// the value to float precision, not the same fraction.
double RationalValue(const std::string& text) {
  const std::size_t slash = text.find('/');
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

class MetadataSaveTest : public ScratchDirTest {
 protected:
  // Opens the phone picture, turns it by `degrees` and saves it at `name`.
  void TurnAndSave(double degrees, const std::string& name) {
    ASSERT_EQ(OpenImageFile(state, prompts, MetadataData("phone.jpg")), 1);
    state.edit.Apply(state.edit.Params().WithAngle(degrees * kPi / 180.0));
    UpdateRotatedImage(state);
    ASSERT_EQ(SaveImageFile(state, prompts, Path(name)), 1);
  }

  AppState state;
  ScriptedPrompts prompts{true};
};

struct FormatCase {
  const char* name;
  bool holdsIptc;
};

class EveryFormat : public MetadataSaveTest, public ::testing::WithParamInterface<FormatCase> {};

// Every tag the source carries comes back, except what the turn made untrue, which comes back
// corrected; the profile is the same bytes; the file opens the way it was saved.
TEST_P(EveryFormat, KeepsTheTagsAndCorrectsWhatTheTurnChanged) {
  const FormatCase format = GetParam();
  TurnAndSave(1.5, format.name);
  const ReadBack source = ReadBackMetadata(MetadataData("phone.jpg"));
  const ReadBack saved = ReadBackMetadata(Path(format.name));
  ASSERT_TRUE(saved.opened);
  const std::string width = std::to_string(state.rendering.Width()), height = std::to_string(state.rendering.Height());
  ASSERT_EQ(state.document.sourceWidth, 32) << "the picture opened upright";

  ASSERT_FALSE(source.exif.empty());
  for (const auto& [key, value] : source.exif) {
    // Directory offsets differ from file to file.
    if (key.rfind("Exif.Thumbnail.", 0) == 0 || key == "Exif.Image.ExifTag" || key == "Exif.Image.GPSTag") continue;
    // The source states its 72 dpi in EXIF alone; the writer stores them in its own way.
    if (key == "Exif.Image.XResolution" || key == "Exif.Image.YResolution") {
      EXPECT_NEAR(RationalValue(saved.exif.at(key)), 72.0, 0.01) << key;
      continue;
    }
    // How the stored pixels are laid out belongs to each file itself.
    if (std::string(format.name).ends_with(".tif") && key == "Exif.Image.YCbCrPositioning") continue;
    ASSERT_EQ(saved.exif.count(key), 1u) << key;
    if (key == "Exif.Image.Orientation")
      EXPECT_EQ(saved.exif.at(key), "1");
    else if (key == "Exif.Photo.PixelXDimension")
      EXPECT_EQ(saved.exif.at(key), width);
    else if (key == "Exif.Photo.PixelYDimension")
      EXPECT_EQ(saved.exif.at(key), height);
    else if (std::string(format.name).ends_with(".tif") && IsRational(value))
      EXPECT_NEAR(RationalValue(saved.exif.at(key)), RationalValue(value), 1e-6 * RationalValue(value)) << key;
    else
      EXPECT_EQ(saved.exif.at(key), value) << key;
  }
  // A TIFF holds no EXIF thumbnail; the others get one made anew (MakerNoteTest).
  if (std::string(format.name).ends_with(".tif")) {
    for (const auto& [key, value] : saved.exif) EXPECT_NE(key.rfind("Exif.Thumbnail.", 0), 0u) << key;
  }

  ASSERT_FALSE(source.xmp.empty());
  for (const auto& [key, value] : source.xmp) {
    ASSERT_EQ(saved.xmp.count(key), 1u) << key;
    if (key == "Xmp.tiff.Orientation")
      EXPECT_EQ(saved.xmp.at(key), "1");
    else if (key == "Xmp.exif.PixelXDimension")
      EXPECT_EQ(saved.xmp.at(key), width);
    else if (key == "Xmp.exif.PixelYDimension")
      EXPECT_EQ(saved.xmp.at(key), height);
    else
      EXPECT_EQ(saved.xmp.at(key), value) << key;
  }

  ASSERT_FALSE(source.iptc.empty());
  if (format.holdsIptc)
    EXPECT_EQ(saved.iptc, source.iptc);
  else
    EXPECT_TRUE(saved.iptc.empty());
  EXPECT_EQ(saved.icc, FileBytes(MetadataData("adobe-rgb.icc")));

  AppState reopened;
  ASSERT_EQ(OpenImageFile(reopened, prompts, Path(format.name)), 1);
  EXPECT_EQ(reopened.document.sourceWidth, state.rendering.Width());
  EXPECT_EQ(reopened.document.sourceHeight, state.rendering.Height());
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(FormatCase{"out.jpg", true}, FormatCase{"out.png", false},
                                           FormatCase{"out.tif", true}),
                         [](const auto& info) { return std::string(info.param.name).substr(4); });

TEST_F(MetadataSaveTest, TheUsersChoicesLeaveBlocksOut) {
  state.saveChoices.metadata.keepMetadata = false;
  TurnAndSave(1.5, "bare.jpg");
  ReadBack saved = ReadBackMetadata(Path("bare.jpg"));
  EXPECT_TRUE(saved.exif.empty());
  EXPECT_TRUE(saved.xmp.empty());
  EXPECT_TRUE(saved.iptc.empty());
  EXPECT_EQ(saved.icc, FileBytes(MetadataData("adobe-rgb.icc"))) << "the profile stays";

  state.saveChoices.metadata = MetadataChoice{true, false};
  TurnAndSave(1.5, "no-profile.tif");
  saved = ReadBackMetadata(Path("no-profile.tif"));
  EXPECT_TRUE(saved.icc.empty());
  EXPECT_FALSE(saved.iptc.empty());
}

// BMP and GIF hold none of it, and a picture that carried none gets none.
TEST_F(MetadataSaveTest, NothingIsInventedOrForcedOn) {
  TurnAndSave(1.5, "out.bmp");
  EXPECT_EQ(OpenImageFile(state, prompts, Path("out.bmp")), 1);
  EXPECT_TRUE(state.document.metadata.Empty());
  ASSERT_EQ(SaveImageFile(state, prompts, Path("plain.jpg")), 1);
  ASSERT_EQ(SaveImageFile(state, prompts, Path("plain.png")), 1);
  ASSERT_EQ(SaveImageFile(state, prompts, Path("plain.tif")), 1);
  for (const char* name : {"plain.jpg", "plain.png", "plain.tif"}) {
    const ReadBack saved = ReadBackMetadata(Path(name));
    ASSERT_TRUE(saved.opened) << name;
    EXPECT_TRUE(saved.xmp.empty() && saved.iptc.empty() && saved.icc.empty()) << name;
    for (const auto& [key, value] : saved.exif)
      EXPECT_TRUE(key.rfind("Exif.Image.", 0) == 0) << name << ": " << key << " is the TIFF writer's own";
  }
}

}  // namespace
