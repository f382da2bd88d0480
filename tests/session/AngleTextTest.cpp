/*
 * Pins down how angles are converted between degrees and radians, printed with two decimals and
 * parsed from typed text. Comparisons are exact, with no tolerance, so a change in the last bit of
 * a conversion fails. The final test repeats parsing and printing under a locale with a decimal
 * comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "session/AngleText.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(AngleTextTest, TypedDegreesBecomeRadians) {
  EXPECT_EQ(DegreesToRadians(0.0), 0.0);
  EXPECT_EQ(DegreesToRadians(45.0), kPi / 4);
  EXPECT_EQ(DegreesToRadians(-45.0), -kPi / 4);
  EXPECT_EQ(DegreesToRadians(90.0), kPi / 2);
  EXPECT_EQ(DegreesToRadians(360.0), 2 * kPi);
  EXPECT_EQ(RadiansToDegrees(kPi / 2), 90.0);
  EXPECT_EQ(RadiansToDegrees(kPi), 180.0);
  // One rounding of the extended product; plain double arithmetic would give
  // 0.21816615649929122 and 0.58119464091411177.
  EXPECT_EQ(DegreesToRadians(12.5), 0.21816615649929119);
  EXPECT_EQ(DegreesToRadians(33.3), 0.58119464091411166);
}

TEST(AngleTextTest, FormatShowsTwoDecimalsWhole) {
  EXPECT_EQ(FormatAngleDegrees(kPi / 2), "90.00");
  EXPECT_EQ(FormatAngleDegrees(-0.0017453292519943296), "-0.10");
  EXPECT_EQ(FormatAngleDegrees(0.0), "0.00");
  // Five quarter turns stay 450 degrees: the angle isn't reduced to a single turn.
  EXPECT_EQ(FormatAngleDegrees(5 * 1.5707963267948966), "450.00");
  // Beyond 127 characters: shown whole, and it reads back as the same number of degrees.
  const double huge = DegreesToRadians(1e200);
  const std::string text = FormatAngleDegrees(huge);
  // 1e200 has 201 digits before the point, and ".00" adds three characters.
  EXPECT_EQ(text.size(), 201u + 3u);
  EXPECT_EQ(ParseAngleText(text), RadiansToDegrees(huge));
}

TEST(AngleTextTest, ParseTakesTheLongestLeadingDecimalNumber) {
  struct Case {
    const char* text;
    double expected;
  };
  // Parsing stops at the first character that can't continue the number: "1e+" gives 1 as the
  // exponent has no digits, and "0x10" gives 0. Text without a leading number is 0, and overflow
  // becomes a signed HUGE_VAL.
  const Case cases[] = {
      {"45", 45.0},        {"12.5xyz", 12.5},  {"1e1", 10.0},     {"abc", 0.0},    {"", 0.0},
      {"  -3.5", -3.5},    {"\t+7", 7.0},      {".5", 0.5},       {"5.", 5.0},     {".", 0.0},
      {"-", 0.0},          {"1e", 1.0},        {"1e+", 1.0},      {"2E-1x", 0.2},  {"1,5", 1.0},
      {"0x10", 0.0},       {"inf", 0.0},       {"nan", 0.0},      {"- 5", 0.0},    {"007.50", 7.5},
      {"90.00 deg", 90.0}, {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAngleText(c.text), c.expected) << '"' << c.text << '"';
}

// Qt sets the process locale from the environment; the angle still reads and prints with '.'.
TEST(AngleTextTest, CommaLocaleChangesNothing) {
  const char* locale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_ALL, name)) {
      locale = name;
      break;
    }
  }
  if (!locale) GTEST_SKIP() << "no German or French locale installed (make one with: localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  const double parsedDot = ParseAngleText("12.75");
  const double parsedComma = ParseAngleText("12,75");
  const std::string formatted = FormatAngleDegrees(DegreesToRadians(-12.5));
  // Control value: strtod follows the locale, so reading 12 here proves that the decimal comma was
  // in force during the calls above.
  const double localeStrtod = std::strtod("12.75", nullptr);
  // The locale belongs to the whole process, so it is reset before the first assertion; a failing
  // ASSERT would return early and leave it set for later tests.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(localeStrtod, 12.0) << locale << " reads '.' as decimal point; the test shows nothing";
  EXPECT_EQ(parsedDot, 12.75);
  EXPECT_EQ(parsedComma, 12.0);
  EXPECT_EQ(formatted, "-12.50");
}

}  // namespace
