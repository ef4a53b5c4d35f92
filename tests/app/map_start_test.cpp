// The map's opening view, its read-back at close and the template choice.
#include <gtest/gtest.h>

#include "app/map_start.h"

namespace norvane::app {
namespace {

// ZoomToStoredView() only builds the call, so the table needs no page. Stored texts pass through
// unformatted. If the integer part of either coordinate is 0, both are replaced: "-0.9" as
// longitude also discards the valid latitude 25.039. The scale is judged separately: 1 to 18 stay,
// while 0, 19 and empty text become 3.
TEST(MapStartTest, OpensTheStoredViewOrTheDefaultsByIntegerPart) {
  const struct {
    const char* lat;
    const char* lon;
    const char* scale;
    std::vector<std::string> expected;
  } cases[] = {
      {"25.039", "121.543", "3", {"25.039", "121.543", "3"}},
      {"-33.9", "151.2", "18", {"-33.9", "151.2", "18"}},
      {"0.5", "121.543", "5", {"25.03279", "121.55991", "5"}},   // only the integer part is tested
      {"25.039", "-0.9", "5", {"25.03279", "121.55991", "5"}},
      {"", "", "", {"25.03279", "121.55991", "3"}},
      {"48.1", "11.5", "19", {"48.1", "11.5", "3"}},
      {"48.1", "11.5", "0", {"48.1", "11.5", "3"}},
      {"48.1", "11.5", "1", {"48.1", "11.5", "1"}},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.googleMapLat = c.lat;
    settings.googleMapLon = c.lon;
    settings.googleScale = c.scale;
    const ScriptCall call = ZoomToStoredView(settings);
    EXPECT_EQ(call.name, "ZoomTo");
    EXPECT_EQ(call.args, c.expected) << c.lat << " " << c.lon << " " << c.scale;
  }
}

TEST(MapStartTest, TakesTheMapInfoOnlyWhenItHasThreeParts) {
  Settings settings;
  EXPECT_TRUE(ApplyMapInfo("48.137154,11.576124,12", settings));
  EXPECT_EQ(settings.googleMapLat, "48.137154");
  EXPECT_EQ(settings.googleMapLon, "11.576124");
  EXPECT_EQ(settings.googleScale, "12");
  for (const char* answer : {"", "1,2", "1,2,3,4", "garbage"}) {
    // A fresh Settings for each answer shows that a refused one leaves the defaults, 25.039 and 3,
    // in place. Four parts are refused too, not cut down to three.
    Settings unchanged;
    EXPECT_FALSE(ApplyMapInfo(answer, unchanged)) << answer;
    EXPECT_EQ(unchanged.googleMapLat, "25.039");
    EXPECT_EQ(unchanged.googleScale, "3");
  }
}

TEST(MapStartTest, MapSourceChoosesThePage) {
  Settings settings;
  EXPECT_EQ(MainMapTemplate(settings), "google.htm");
  settings.mapSource = 1;
  EXPECT_EQ(MainMapTemplate(settings), "googlechina.htm");
  // Values other than 0 and 1 are accepted as well: 7 opens the same page as 1.
  settings.mapSource = 7;
  EXPECT_EQ(MainMapTemplate(settings), "googlechina.htm");
}

}  // namespace
}  // namespace norvane::app
