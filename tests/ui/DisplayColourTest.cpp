// The canvas's conversion of a picture with an embedded profile to the screen's sRGB.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <QColor>

#include <lcms2.h>

#include "tests/support/IccProfiles.h"
#include "view/DisplayColour.h"

namespace {

std::vector<std::uint8_t> AdobeRgbProfile() {
  std::ifstream file(std::filesystem::path(SPINDRA_TEST_DATA) / "metadata" / "adobe-rgb.icc", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What a row of `count` pixels of `colour` looks like converted, and a pixel just past it.
struct Converted {
  QRgb shown, past;
};
Converted Convert(const DisplayColour& display, QRgb colour, int count = 7) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(count) + 1, colour);
  display.ConvertRow(row.data(), count);
  return {row[static_cast<std::size_t>(count) - 1], row.back()};
}

TEST(DisplayColour, ConvertsTheRowsItIsGiven) {
  DisplayColour colour;
  ASSERT_TRUE(colour.SetProfile(AdobeRgbProfile()));
  ASSERT_TRUE(colour.Active());
  EXPECT_FALSE(colour.SetProfile(AdobeRgbProfile())) << "the same profile again changes nothing";
  const QRgb green = qRgb(40, 200, 60);
  // Odd and even lengths: the pixels go two at a time with one left over.
  for (int count : {1, 2, 7, 256}) {
    const Converted converted = Convert(colour, green, count);
    // Adobe RGB's green is wider than sRGB's: the same numbers mean a more saturated green.
    EXPECT_LT(qRed(converted.shown), qRed(green)) << count;
    EXPECT_GT(qGreen(converted.shown), qGreen(green) - 5) << count;
    EXPECT_EQ(qAlpha(converted.shown), 255) << count;
    EXPECT_EQ(converted.past, green) << "a pixel past the row is left alone";
  }
  const QRgb white = Convert(colour, qRgb(255, 255, 255)).shown;
  EXPECT_GE(qRed(white), 253);
  EXPECT_GE(qBlue(white), 253);
}

// The quick matrix/TRC road gives what lcms2's own full-precision transform gives (values
// taken from cmsDoTransform without optimisation), within one level.
TEST(DisplayColour, MatchesTheProfileConnection) {
  struct Case {
    QRgb in, out;
  };
  const Case cases[] = {{qRgb(40, 200, 60), qRgb(0, 201, 37)},    {qRgb(255, 0, 0), qRgb(255, 0, 0)},
                        {qRgb(0, 255, 0), qRgb(0, 255, 0)},       {qRgb(128, 128, 128), qRgb(129, 129, 129)},
                        {qRgb(10, 20, 30), qRgb(0, 12, 24)},      {qRgb(250, 240, 5), qRgb(254, 240, 0)},
                        {qRgb(0, 0, 0), qRgb(0, 0, 0)},           {qRgb(255, 255, 255), qRgb(255, 255, 255)}};
  DisplayColour colour;
  colour.SetProfile(AdobeRgbProfile());
  for (const Case& c : cases) {
    const QRgb shown = Convert(colour, c.in).shown;
    EXPECT_NEAR(qRed(shown), qRed(c.out), 1) << std::hex << c.in;
    EXPECT_NEAR(qGreen(shown), qGreen(c.out), 1) << std::hex << c.in;
    EXPECT_NEAR(qBlue(shown), qBlue(c.out), 1) << std::hex << c.in;
  }
}

// Adobe RGB with a perceptual table beside the matrix and curves (here three plain curves into
// the connection space), which lcms2 goes by for the perceptual intent.
std::vector<std::uint8_t> ProfileWithPerceptualTable() {
  const std::vector<std::uint8_t> plain = AdobeRgbProfile();
  cmsHPROFILE profile = cmsOpenProfileFromMem(plain.data(), static_cast<cmsUInt32Number>(plain.size()));
  cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.5);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
  cmsWriteTag(profile, cmsSigAToB0Tag, table);
  std::vector<std::uint8_t> bytes = ProfileBytes(profile);
  cmsPipelineFree(table);
  cmsFreeToneCurve(curve);
  cmsCloseProfile(profile);
  return bytes;
}

// Every colour of a lattice through the cube, edges and the darkest levels included, against
// lcms2's own transform without optimisation; the fourth byte, whatever it was, comes out 0xFF.
// Wide primaries give large negative shares, which the quick road must still carry exactly; a
// table profile goes through lcms2 itself.
TEST(DisplayColour, MatchesLcmsAcrossTheCube) {
  struct Profile {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Profile profiles[] = {
      {"Adobe RGB", AdobeRgbProfile()},
      {"ProPhoto-like primaries",
       RgbProfile({{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8)},
      {"sRGB primaries, gamma 1", RgbProfile({{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, 1.0)},
      {"Adobe RGB with a perceptual table", ProfileWithPerceptualTable()},
  };
  std::vector<std::uint32_t> lattice;
  const int levels[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 128, 144, 200, 233, 250, 254, 255};
  for (int r : levels)
    for (int g : levels)
      for (int b : levels)
        lattice.push_back(static_cast<std::uint32_t>(lattice.size() % 2 == 0 ? 0x00 : 0x7F) << 24 |
                          static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                          static_cast<std::uint32_t>(b));
  for (const Profile& p : profiles) {
    cmsHPROFILE source = cmsOpenProfileFromMem(p.bytes.data(), static_cast<cmsUInt32Number>(p.bytes.size()));
    cmsHPROFILE screen = cmsCreate_sRGBProfile();
    cmsHTRANSFORM exact = cmsCreateTransform(source, TYPE_BGRA_8, screen, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(exact, nullptr) << p.name;
    std::vector<std::uint32_t> expected(lattice.size());
    cmsDoTransform(exact, lattice.data(), expected.data(), static_cast<cmsUInt32Number>(lattice.size()));
    cmsDeleteTransform(exact);
    cmsCloseProfile(screen);
    cmsCloseProfile(source);

    DisplayColour colour;
    colour.SetProfile(p.bytes);
    ASSERT_TRUE(colour.Active()) << p.name;
    std::vector<std::uint32_t> shown = lattice;
    colour.ConvertRow(shown.data(), static_cast<int>(shown.size()));
    int worst = 0;
    for (std::size_t i = 0; i < lattice.size(); ++i) {
      ASSERT_EQ(qAlpha(shown[i]), 255) << p.name << std::hex << " " << lattice[i];
      const int off = std::max({std::abs(qRed(shown[i]) - qRed(expected[i])),
                                std::abs(qGreen(shown[i]) - qGreen(expected[i])),
                                std::abs(qBlue(shown[i]) - qBlue(expected[i]))});
      EXPECT_LE(off, 1) << p.name << std::hex << " " << lattice[i] << " -> " << shown[i] << ", lcms2 " << expected[i];
      worst = std::max(worst, off);
    }
    RecordProperty(p.name, worst);
  }
}

TEST(DisplayColour, NoUsableProfileShowsThePixelsAsTheyAre) {
  for (const std::vector<std::uint8_t>& profile :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(200, 0x41)}) {
    DisplayColour colour;
    colour.SetProfile(profile);
    EXPECT_FALSE(colour.Active());
    EXPECT_EQ(Convert(colour, qRgb(40, 200, 60)).shown, qRgb(40, 200, 60));
  }
}

}  // namespace
