// The angle Auto Level prints and turns by: two decimals, and exactly what the angle dialog
// makes of that text.

#include <gtest/gtest.h>

#include "session/AngleText.h"
#include "session/AutoLevel.h"

namespace {

TEST(AutoLevel, AnswerTextAndAngleAsTheDialogTakesThem) {
  struct Case {
    double degrees;
    const char* text;
  };
  const Case cases[] = {{0.0, "0.00"}, {-0.004, "0.00"}, {0.004, "0.00"}, {-3.14159, "-3.14"}, {12.345678, "12.35"}, {-19.999, "-20.00"}};
  for (const Case& c : cases) {
    EXPECT_EQ(LevelDegreesText(c.degrees), c.text) << c.degrees;
    EXPECT_EQ(LevelRadians(c.degrees), DegreesToRadians(ParseAngleText(c.text))) << c.degrees;
  }
}

}  // namespace
