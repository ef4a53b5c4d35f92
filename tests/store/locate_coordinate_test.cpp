// Reading the Locate fields.
#include <gtest/gtest.h>

#include "store/query_tool.h"

namespace norvane::test {
namespace {

// Feeds latitude and longitude texts to ParseLocateCoordinate and checks the LocateOutcome that
// comes back. Good text gives a coordinate and an empty message, out-of-range text gives a message
// without a coordinate, and an empty field gives neither.
TEST(LocateCoordinateTest, DegreeMinuteAndDecimalTexts) {
  struct Case {
    const char* latitude;
    const char* longitude;
    double expectedLatitude;
    double expectedLongitude;
  } cases[] = {
      {"S2502.5000", "W12130.5000", -25.041667, -121.508333},
      {"N2502.3456", "E12130.5000", 25.039093, 121.508333},
      {"N502.0000", "E00030.0000", 5.033333, 0.5},
      {"25.04", "121.55", 25.04, 121.55},
      {"-33.9", "-70.6", -33.9, -70.6},
      {"90", "-180", 90, -180},
  };
  for (const Case& c : cases) {
    const LocateOutcome outcome = ParseLocateCoordinate(c.latitude, c.longitude);
    ASSERT_TRUE(outcome.coordinate.has_value()) << c.latitude;
    // S2502.5000 is 25 degrees and 2.5 minutes: 25 + 2.5 / 60 = 25.041667, negative for S. The
    // table holds six decimals, hence the tolerance.
    EXPECT_NEAR(outcome.coordinate->latitude, c.expectedLatitude, 1e-6) << c.latitude;
    EXPECT_NEAR(outcome.coordinate->longitude, c.expectedLongitude, 1e-6) << c.longitude;
    EXPECT_EQ(outcome.message, "");
  }
}

TEST(LocateCoordinateTest, OutOfRangeAndEmptyFields) {
  // The limits themselves are valid: 90 and -180 pass in the test above. N9100.0000 reads as 91
  // degrees.
  const std::pair<const char*, const char*> outOfRange[] = {
      {"90.5", "0"}, {"0", "180.1"}, {"N9100.0000", "E00000.0000"}, {"-91", "10"}};
  for (const auto& [latitude, longitude] : outOfRange) {
    const LocateOutcome outcome = ParseLocateCoordinate(latitude, longitude);
    EXPECT_FALSE(outcome.coordinate.has_value()) << latitude << " " << longitude;
    EXPECT_EQ(outcome.message, "Incorrect coordinate");
  }
  // One empty field is enough, even beside a usable one.
  for (const auto& [latitude, longitude] : {std::pair{"", "121"}, std::pair{"25", ""}}) {
    const LocateOutcome outcome = ParseLocateCoordinate(latitude, longitude);
    EXPECT_FALSE(outcome.coordinate.has_value());
    EXPECT_EQ(outcome.message, "") << "nothing happens";
  }
}

}  // namespace
}  // namespace norvane::test
