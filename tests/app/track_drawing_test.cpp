// What the map is asked to draw: the live track rules, redraws, query pages,
// pan-to and coordinate query, and the image URLs.
#include <gtest/gtest.h>

#include "app/map_images.h"
#include "app/track_drawing.h"

namespace norvane::app {
namespace {

// Checks the script calls that the drawing functions return as plain data, a name and string
// arguments, so no map has to run. Fix derives one report from an index, Tracker strings such
// reports into a track, and Names reduces a call list to its names so that a test can settle the
// order of calls before it looks at their arguments. The blank in kFolder makes the URLs compared
// with kDot and kIcon prove the escaping as well.
const std::string kFolder = "/opt/nor vane/Template";
const std::string kDot = "file:///opt/nor%20vane/Template/Dot/Dot2.png";
const std::string kIcon = "file:///opt/nor%20vane/Template/cabs.png";

// The index ends up in the coordinates and the seconds: 1 gives 25.01, 121.51 and 04:09:11. From
// 10 on the coordinate text only grows, and 25.010 is the same number as 25.01, so tests that
// compare positions stay below 10.
PositionReport Fix(int i, std::string date = "2008/06/27") {
  PositionReport r;
  r.trackerName = "Car1";
  r.imei = "356000000000001";
  r.latitude = "25.0" + std::to_string(i);
  r.longitude = "121.5" + std::to_string(i);
  r.gpsDate = std::move(date);
  r.gpsTime = "04:09:1" + std::to_string(i % 10);
  r.gpsStatus = "GPS 3D Fix";
  r.speed = "18.50";
  return r;
}

// Reports go in oldest first, so the last one is the newest. The IMEI must equal the one in Fix,
// and icon 1 is the number that resolves to kIcon.
TrackerRecord Tracker(int points) {
  TrackerRecord t;
  t.imei = "356000000000001";
  t.name = "Car1";
  t.icon = 1;
  t.track.colour = "#00FF00";
  t.track.dotImage = "Dot2.png";
  for (int i = 0; i < points; ++i) t.track.reports.push_back(Fix(i));
  return t;
}

std::vector<std::string> Names(const ScriptCalls& calls) {
  std::vector<std::string> names;
  for (const auto& call : calls) names.push_back(call.name);
  return names;
}

TEST(TrackDrawingTest, ImageUrlsEscapeBlanksAndEmptyNamesGiveTheBareScheme) {
  EXPECT_EQ(TrackerDotUrl(kFolder, "Dot2.png"), kDot);
  EXPECT_EQ(TrackerIconUrl(kFolder, 1), kIcon);
  // 10 and -1 lie outside the known icons, so no file name is added to the scheme.
  EXPECT_EQ(TrackerIconUrl(kFolder, 10), "file:///");
  EXPECT_EQ(TrackerIconUrl(kFolder, -1), "file:///");
  // A bare # would start the fragment of the URL and end the path at /a.
  EXPECT_EQ(FlagUrl("/a#b/T"), "file:///a%23b/T/flag.png");
  // The folder comes once with and once without a closing slash, and both must give a single slash
  // before the file name.
  EXPECT_EQ(PushpinUrl("/T/", false), "file:///T/red-pushpin.png");
  EXPECT_EQ(PushpinUrl("/T", true), "file:///T/grn-pushpin.png");
}

// A live update draws only the newest report and relies on the map keeping the earlier ones. One
// point makes no line, the second sends both points joined by @, and from the third on only the
// new point is added to the line.
TEST(TrackDrawingTest, FirstPointDrawsTwoMarkersSecondMakesTheLineThirdExtendsIt) {
  const ScriptCalls first = LivePointCalls(Tracker(1), false, kFolder);
  ASSERT_EQ(Names(first), (std::vector<std::string>{"createTrackMarker", "createMapMarker"}));
  EXPECT_EQ(first[0].args, (std::vector<std::string>{"356000000000001", "25.00", "121.50", "Car1,2008/06/27:04:09:10", kDot}));
  EXPECT_EQ(first[1].args, (std::vector<std::string>{"356000000000001", "25.00", "121.50", "Car1,2008/06/27:04:09:10", kIcon}));

  const ScriptCalls second = LivePointCalls(Tracker(2), false, kFolder);
  ASSERT_EQ(Names(second), (std::vector<std::string>{"createTrackMarker", "createMapMarker", "NewMapPolyline"}));
  EXPECT_EQ(second[2].args, (std::vector<std::string>{"356000000000001", "25.00,121.50@25.01,121.51", "#00FF00"}));

  const ScriptCalls third = LivePointCalls(Tracker(3), false, kFolder);
  ASSERT_EQ(Names(third), (std::vector<std::string>{"createTrackMarker", "createMapMarker", "AddPointToPolylineT"}));
  // The closing "0" says that no old point was dropped; the test with a dropped point expects "1"
  // in the same place.
  EXPECT_EQ(third[2].args, (std::vector<std::string>{"356000000000001", "25.02", "121.52", "#00FF00", "0"}));
}

TEST(TrackDrawingTest, DroppedOldestPointCostsAtMostFourCalls) {
  // The flag, not the number of reports, announces the dropped point. The oldest marker is removed
  // before the line is extended, and the other 100 reports cause no calls of their own.
  const ScriptCalls calls = LivePointCalls(Tracker(101), true, kFolder);
  ASSERT_EQ(Names(calls), (std::vector<std::string>{"createTrackMarker", "createMapMarker", "RemoveFirstMapMarker",
                                                    "AddPointToPolylineT"}));
  EXPECT_EQ(calls[2].args, std::vector<std::string>{"356000000000001"});
  EXPECT_EQ(calls[3].args.back(), "1");
}

TEST(TrackDrawingTest, RedrawClearsThenDrawsEveryKeptPointOnlyWhenShown) {
  const std::vector<TrackerRecord> trackers{Tracker(3), Tracker(1)};
  // Hidden tracks still need the clearing call, or markers drawn earlier would stay on the map.
  EXPECT_EQ(Names(RedrawAllTracksCalls(trackers, false, kFolder)), std::vector<std::string>{"RemoveMapMarkers"});
  const ScriptCalls calls = RedrawAllTracksCalls(trackers, true, kFolder);
  // The first tracker gives three markers and one line holding its whole track, the second a lone
  // marker without a line. The createMapMarker call of the live rules does not occur in a redraw.
  EXPECT_EQ(Names(calls), (std::vector<std::string>{"RemoveMapMarkers", "createTrackMarker", "createTrackMarker",
                                                    "createTrackMarker", "NewMapPolyline", "createTrackMarker"}));
  EXPECT_EQ(calls[4].args[1], "25.00,121.50@25.01,121.51@25.02,121.52");
}

TEST(TrackDrawingTest, QueryPageDrawsMarkersWithTheTrackersIconAndOneLine) {
  const std::vector<PositionReport> page{Fix(0), Fix(1)};
  // The page holds reports, not tracker records, so the icon number is looked up by IMEI, with -1
  // for an unknown one.
  auto icons = [](const std::string& imei) { return imei == "356000000000001" ? 1 : -1; };
  const ScriptCalls calls = QueryPageCalls(&page, icons, kFolder);
  ASSERT_EQ(Names(calls), (std::vector<std::string>{"RemoveQueryMarkers", "createQueryMarker", "createQueryMarker",
                                                    "NewPolyline"}));
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"25.00", "121.50", "Car1,2008/06/27:04:09:10", kIcon}));
  EXPECT_EQ(calls[3].args, std::vector<std::string>{"25.00,121.50@25.01,121.51"});

  auto unknown = [](const std::string&) { return -1; };
  EXPECT_EQ(QueryPageCalls(&page, unknown, kFolder)[1].args[3], "file:///");
  const std::vector<PositionReport> empty;
  // An empty page still sends the line call, with no points in it, while a null page only clears
  // the old markers.
  EXPECT_EQ(QueryPageCalls(&empty, unknown, kFolder).back().args, std::vector<std::string>{""});
  EXPECT_EQ(Names(QueryPageCalls(nullptr, unknown, kFolder)), std::vector<std::string>{"RemoveQueryMarkers"});
}

TEST(TrackDrawingTest, PanToFillsTheInfoTemplateWithEscapedValuesAndSkipsRecordsWithoutFix) {
  PositionReport record = Fix(1);
  record.trackerName = "O'Brien \"</script><b>";
  // @User@ stands in the template twice to show that every occurrence is filled, not just the
  // first.
  const ScriptCalls calls = PanToRecordCalls(record, "<p>@User@|@Date@|@Time@|@Status@|@Speed@|@User@</p>");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "QueryPanTo");
  EXPECT_EQ(calls[0].args[0], "25.01");
  EXPECT_EQ(calls[0].args[2],
            "<p>O&#39;Brien &quot;&lt;/script&gt;&lt;b&gt;|2008/06/27|04:09:11|GPS 3D Fix|18.50|"
            "O&#39;Brien &quot;&lt;/script&gt;&lt;b&gt;</p>");
  // The zero date alone marks the record as having no fix; its coordinates are filled in as usual.
  EXPECT_TRUE(PanToRecordCalls(Fix(1, "0000/00/00"), "<p>@User@</p>").empty());
  EXPECT_EQ(PanToRecordCalls(Fix(1), "")[0].args[2], "");
}

TEST(TrackDrawingTest, CoordinateQueryUsesSixDecimalsInTheCLocale) {
  // Ten decimals are rounded to six, so -25.0416666667 becomes -25.041667. A decimal comma would
  // blur the position text, where a comma parts latitude from longitude.
  const ScriptCall call = CoordinateQueryCall(-25.0416666667, -121.5083333333, "/T");
  EXPECT_EQ(call.name, "CoordQuery");
  EXPECT_EQ(call.args, (std::vector<std::string>{"-25.041667", "-121.508333", "Position : -25.041667,-121.508333",
                                                 "file:///T/flag.png"}));
}

}  // namespace
}  // namespace norvane::app
