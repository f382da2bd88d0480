// The canvas's conversion of a picture with an embedded profile to the screen's sRGB.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "view/DisplayColour.h"

namespace {

std::vector<std::uint8_t> AdobeRgbProfile() {
  std::ifstream file(std::filesystem::path(SPINDRA_TEST_DATA) / "metadata" / "adobe-rgb.icc", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

QImage Filled(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(DisplayColour, ConvertsWhatIsShownOnceAndNothingElse) {
  DisplayColour colour;
  ASSERT_TRUE(colour.SetProfile(AdobeRgbProfile()));
  ASSERT_TRUE(colour.Active());
  EXPECT_FALSE(colour.SetProfile(AdobeRgbProfile())) << "the same profile again changes nothing";
  const QRgb green = qRgb(40, 200, 60);
  QImage image = Filled(1000, 300, green);
  colour.Reset(image);
  colour.ConvertArea(image, QRect(0, 0, 100, 20));
  const QRgb shown = image.pixel(10, 10);
  // Adobe RGB's green is wider than sRGB's: the same numbers mean a more saturated green.
  EXPECT_LT(qRed(shown), qRed(green));
  EXPECT_GT(qGreen(shown), qGreen(green) - 5);
  EXPECT_EQ(image.pixel(900, 290), green) << "a part never shown is left alone";
  colour.ConvertArea(image, QRect(0, 0, 100, 20));
  EXPECT_EQ(image.pixel(10, 10), shown) << "converted once";

  QImage white = Filled(8, 8, qRgb(255, 255, 255));
  colour.Reset(white);
  colour.ConvertArea(white, white.rect());
  EXPECT_GE(qRed(white.pixel(3, 3)), 253);
  EXPECT_GE(qBlue(white.pixel(3, 3)), 253);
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
    QImage image = Filled(4, 4, c.in);
    colour.Reset(image);
    colour.ConvertArea(image, image.rect());
    const QRgb shown = image.pixel(1, 1);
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
    QImage image = Filled(16, 16, qRgb(40, 200, 60));
    colour.Reset(image);
    colour.ConvertArea(image, image.rect());
    EXPECT_EQ(image.pixel(5, 5), qRgb(40, 200, 60));
  }
}

}  // namespace
