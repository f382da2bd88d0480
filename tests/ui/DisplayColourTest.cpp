// The canvas's conversion of a picture with an embedded profile to the screen's sRGB.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <QColor>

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
