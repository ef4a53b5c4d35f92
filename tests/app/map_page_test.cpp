// The map bridge against the real map pages in Qt WebEngine: every script
// function the program calls exists, takes its arguments in order and draws
// what it should (read back through the page's test query), failures reach
// the notices, and the page works offline.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/map_view.h"
#include "app/template_folder.h"
#include "app/track_drawing.h"
#include "tests/app/recording_notices.h"
#include "tests/support/temp_dir.h"

namespace norvane::app {
namespace {

// Milliseconds. The wait ends as soon as the map reports its start, so a generous limit costs time
// only when the page does not come up.
constexpr int kStartTimeoutMs = 30000;
constexpr int kAnswerTimeoutMs = 10000;

// Start() builds the view from settings_, so a test changes the settings first and then calls
// Start(). Google Test makes a new fixture for each test, so neither settings nor recorded notices
// carry over from one to the next.
class MapPageTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.tileServer.clear(); }  // never the internet

  // Loads the page and waits until the map has started.
  void Start(const std::string& folder = TemplateFolder()) {
    // A second Start() in one test replaces the view. make_unique runs before the assignment, so
    // the new view is built while the old one still exists.
    view_ = std::make_unique<MapView>(settings_, folder, notices_);
    view_->resize(800, 600);
    view_->show();
    // The spy has to be connected before LoadPage(), because a signal sent earlier would go
    // unseen. wait() then runs the event loop until the signal comes or the limit passes.
    QSignalSpy started(view_.get(), &MapView::mapStarted);
    // ASSERT_ macros return from the function they stand in, so Start() has to stay void.
    ASSERT_TRUE(view_->LoadPage());
    ASSERT_TRUE(started.wait(kStartTimeoutMs));
  }

  // The answer of one script function, after every call sent before it.
  std::optional<QString> Ask(const QString& function, const QStringList& args = {}) {
    std::optional<QString> answer;
    bool done = false;
    // The callback writes to locals of this frame, so Ask must not return before it has run. That
    // is why the wait below lasts a second longer than the limit handed to the bridge.
    view_->bridge().CallForResult(function, args, kAnswerTimeoutMs, [&](std::optional<QString> result) {
      answer = std::move(result);
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kAnswerTimeoutMs + 1000));
    return answer;
  }

  // The page answers with JSON text, parsed here into a snapshot; a test must call State() again
  // to see the effect of later calls. Without an answer the expectation fails and the object is
  // empty, so lookups in it give 0, false or empty text instead of crashing.
  QJsonObject State() {
    const auto text = Ask(QStringLiteral("NorvaneTestState"));
    EXPECT_TRUE(text.has_value());
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
  }

  // An IMEI the page does not know gives an empty object, whose "dots" and "line" then count as
  // size 0.
  QJsonObject Track(const QString& imei) { return State()["tracks"].toObject()[imei].toObject(); }

  Settings settings_;
  test::RecordingNotices notices_;
  // Declared last so that it is destroyed first, while the settings and notices it was built with
  // still exist.
  std::unique_ptr<MapView> view_;
};

// The record starts without reports; tests append them to track.reports, newest at the back. Icon
// 0 is the one the live track test expects as bus.png.
TrackerRecord Tracker(const std::string& imei, const std::string& name) {
  TrackerRecord t;
  t.imei = imei;
  t.name = name;
  t.icon = 0;
  t.track.colour = "#0000FF";
  t.track.dotImage = "Dot3.png";
  return t;
}

// std::to_string writes six decimals, so 25.0 becomes "25.000000". The IMEI here is the same for
// all reports: the page's tracks are told apart by the tracker record's IMEI, which is how the
// clustering test gets 50 tracks from such reports.
PositionReport Fix(const std::string& name, double lat, double lon) {
  PositionReport r;
  r.trackerName = name;
  r.imei = "356000000000001";
  r.latitude = std::to_string(lat);
  r.longitude = std::to_string(lon);
  r.gpsDate = "2008/06/27";
  r.gpsTime = "04:09:12";
  r.gpsStatus = "GPS 3D Fix";
  r.speed = "18.50";
  return r;
}

TEST_F(MapPageTest, EveryFunctionTheProgramCallsExistsOnBothPages) {
  const char* functions[] = {"ZoomTo", "AddOverviewMap", "createMapMarker", "createTrackMarker", "RemoveFirstMapMarker",
                             "NewMapPolyline", "AddPointToPolylineT", "RemoveMapMarkers", "createQueryMarker",
                             "NewPolyline", "RemoveQueryMarkers", "QueryPanTo", "CoordQuery", "GetCenterPoint",
                             "createGeoFenceMarker", "removeGeoFenceMarker", "GetMapInfo"};
  // The source must be set before Start(), which picks the page from it: 0 opens google.htm and 1
  // googlechina.htm.
  for (uint16_t source : {0, 1}) {
    settings_.mapSource = source;
    Start();
    for (const char* name : functions) {
      std::optional<QString> type;
      bool done = false;
      // This asks the page directly instead of going through the bridge. typeof gives "undefined"
      // for a missing name without throwing, so the probe itself adds no notice and the check for
      // empty notices at the end keeps its meaning.
      view_->webView()->page()->runJavaScript(QStringLiteral("typeof window['%1']").arg(name), [&](const QVariant& v) {
        type = v.toString();
        done = true;
      });
      ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kAnswerTimeoutMs));
      EXPECT_EQ(type, QStringLiteral("function")) << name << " on page " << source;
    }
    // The offline country outlines are there without any tile server.
    EXPECT_TRUE(QTest::qWaitFor([&] { return State()["offlineLayers"].toInt() >= 1; }, kAnswerTimeoutMs));
    // The page gets the program's own scheme as its tile address even though no tile server is
    // set.
    EXPECT_EQ(State()["tiles"].toString(), "norvane-map://tiles/{z}/{x}/{y}");
    EXPECT_TRUE(State()["overview"].toBool());
  }
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join('|').toStdString();
}

TEST_F(MapPageTest, StartOpensTheStoredViewAndGetMapInfoReadsItBack) {
  settings_.googleMapLat = "48.137154";
  settings_.googleMapLon = "11.576124";
  settings_.googleScale = "12";
  Start();
  EXPECT_EQ(Ask("GetMapInfo"), QStringLiteral("48.137154,11.576124,12"));
  // Call() hands back no answer. The Ask() after it sees the new view because the page runs the
  // calls in the order they were sent.
  view_->bridge().Call("ZoomTo", {"-33.5", "151.25", "7"});
  // The answer is latitude, longitude and zoom. Coordinates come back with six decimals, so
  // "-33.5" reads as "-33.500000", while the zoom stays a whole number.
  EXPECT_EQ(Ask("GetMapInfo"), QStringLiteral("-33.500000,151.250000,7"));
  EXPECT_EQ(Ask("GetCenterPoint"), QStringLiteral("-33.500000,151.250000"));
}

TEST_F(MapPageTest, DefaultCentreWhenTheStoredLatitudeHasNoIntegerPart) {
  // The integer part of "0.5" is 0, which counts as no stored position, so latitude and longitude
  // both fall back to the default. Scale 19 lies above the highest accepted value, 18, and becomes
  // 3.
  settings_.googleMapLat = "0.5";
  settings_.googleScale = "19";
  Start();
  EXPECT_EQ(Ask("GetMapInfo"), QStringLiteral("25.032790,121.559910,3"));
}

TEST_F(MapPageTest, LiveTrackGrowsDropsItsOldestPointAndRedraws) {
  Start();
  view_->SetShowTrack(true);
  TrackerRecord tracker = Tracker("356000000000001", "Car1");
  // Four points, then the oldest goes as a fifth comes (the 102nd report in real life).
  for (int i = 0; i < 4; ++i) {
    // Latitudes run 25, 26, 27, 28. The call takes the whole record after the new report has been
    // appended, and the marker then stands at the last one, 28.
    tracker.track.reports.push_back(Fix("Car1", 25.0 + i, 121.0 + i));
    view_->NewLivePoint(tracker, false);
  }
  QJsonObject track = Track("356000000000001");
  EXPECT_EQ(track["dots"].toArray().size(), 4);
  EXPECT_EQ(track["line"].toArray().size(), 4);
  EXPECT_EQ(track["colour"].toString(), "#0000FF");
  EXPECT_EQ(track["marker"].toArray()[0].toDouble(), 28.0);
  // Only the end of the address is compared, since the part before it depends on where the
  // template folder lies.
  EXPECT_TRUE(track["markerIcon"].toString().endsWith("/Template/bus.png"));

  tracker.track.reports.erase(tracker.track.reports.begin());
  tracker.track.reports.push_back(Fix("Car1", 29.0, 125.0));
  // True goes with the report erased above: the page has to drop its first dot and line point as
  // well. Latitudes 26 to 29 remain, so the count stays at four while both ends move on.
  view_->NewLivePoint(tracker, true);
  track = Track("356000000000001");
  EXPECT_EQ(track["dots"].toArray().size(), 4);
  const QJsonArray line = track["line"].toArray();
  ASSERT_EQ(line.size(), 4);
  EXPECT_EQ(line[0].toArray()[0].toDouble(), 26.0);
  EXPECT_EQ(line[3].toArray()[0].toDouble(), 29.0);

  // Redraw: the latest-position markers go, the dots and lines come back.
  view_->RedrawAllTracks({tracker, Tracker("356000000000002", "Bike")});
  track = Track("356000000000001");
  EXPECT_EQ(track["dots"].toArray().size(), 4);
  EXPECT_EQ(track["line"].toArray().size(), 4);
  // isNull() is true for a JSON null but not for a missing key, so the track must still be listed,
  // with its marker explicitly empty.
  EXPECT_TRUE(track["marker"].isNull());
  // Clearing the flag is followed by a redraw here, which removes what was drawn and, with the
  // flag off, puts nothing back.
  view_->SetShowTrack(false);
  view_->RedrawAllTracks({tracker});
  EXPECT_TRUE(State()["tracks"].toObject().isEmpty());
  // With the flag clear a live point draws nothing.
  view_->NewLivePoint(tracker, false);
  EXPECT_TRUE(State()["tracks"].toObject().isEmpty());
}

TEST_F(MapPageTest, ManyTrackersInViewAreClusteredAndFewAreNot) {
  Start();
  view_->SetShowTrack(true);
  // The trackers are placed around the centre the page reports, so they are in view whatever the
  // default position is.
  const QStringList centre = Ask(QStringLiteral("GetMapInfo")).value_or(QString()).split(',');
  ASSERT_EQ(centre.size(), 3);
  const double lat = centre[0].toDouble();
  const double lon = centre[1].toDouble();
  // A depot: every tracker within a few metres of the map's centre.
  const auto park = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      // 1000 + i stays at four digits, which keeps the IMEIs distinct and 15 digits long. A step
      // of 1e-5 degrees is about 1.1 m of latitude and survives the six decimals of Fix(), so no
      // two trackers share a position.
      TrackerRecord tracker = Tracker("35600000000" + std::to_string(1000 + i), "Van" + std::to_string(i));
      tracker.track.reports.push_back(Fix(tracker.name, lat + i * 1e-5, lon + i * 1e-5));
      view_->NewLivePoint(tracker, false);
    }
  };
  // Exactly 50 is the edge case: clustering must start above this number, not at it.
  park(0, 50);
  QJsonObject state = State();
  EXPECT_FALSE(state["clustering"].toBool()) << "50 in view are drawn one by one";
  EXPECT_EQ(state["clusterIcons"].toInt(), 0);
  EXPECT_EQ(state["tracks"].toObject().size(), 50);

  park(50, 10);
  // The counted icons are polled for instead of read once, so the test does not depend on their
  // being drawn by the time the last call returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return State()["clusterIcons"].toInt() > 0; }, kAnswerTimeoutMs))
      << "beyond 50 in view the depot becomes a counted cluster";
  EXPECT_TRUE(State()["clustering"].toBool());

  // An empty list still clears the page, which brings it back below the clustering limit.
  view_->RedrawAllTracks({});
  state = State();
  EXPECT_FALSE(state["clustering"].toBool());
  EXPECT_EQ(state["clusterIcons"].toInt(), 0) << "cleared with the markers";
}

TEST_F(MapPageTest, HostileTextsAreDrawnAsTextNeverRun) {
  Start();
  view_->SetShowTrack(true);
  // The name mixes both kinds of quotes, a closing script tag and an image whose error handler
  // sets window.pwned. The IMEI below would end a quoted argument and the call around it if it
  // were pasted into script text.
  const std::string hostile = "O'Brien \"</script><img src=x onerror=\"window.pwned=1\">";
  TrackerRecord tracker = Tracker("356000000000001');window.pwned=1;('", hostile);
  tracker.track.reports.push_back(Fix(hostile, 10, 20));
  view_->NewLivePoint(tracker, false);
  view_->PanToRecord(tracker.track.reports[0]);
  const QJsonObject state = State();
  // The lookup uses the full IMEI as key, so it finds the track only if the text reached the page
  // unchanged.
  const QJsonObject track = state["tracks"].toObject()[QString::fromStdString(tracker.imei)].toObject();
  // Marker texts keep the raw name, followed by a comma and date:time. The popup is HTML, so there
  // the same name must appear with its quotes and angle brackets as entities.
  EXPECT_EQ(track["markerInfo"].toString().toStdString(), hostile + ",2008/06/27:04:09:12");
  EXPECT_TRUE(state["popupHtml"].toString().contains("O&#39;Brien &quot;&lt;/script&gt;&lt;img"));
  EXPECT_TRUE(state["popupHtml"].toString().contains("GPS 3D Fix"));
  QTest::qWait(200);  // an injected onerror would have fired by now
  // The page's own eval is called like a script function. String() turns an unset variable into
  // the text "undefined", which can be told apart from getting no answer.
  EXPECT_EQ(Ask("eval", {"String(window.pwned)"}), QStringLiteral("undefined"));
}

TEST_F(MapPageTest, QueryPageMarkersLineAndRemoval) {
  Start();
  std::vector<PositionReport> page;
  for (int i = 0; i < 5; ++i) page.push_back(Fix("Car1", 30 + i, 100 + i));
  // The function passed in gives a number for a text. The second page answers -1 instead of 6, and
  // its markers must be drawn all the same.
  view_->DrawQueryPage(&page, [](const std::string&) { return 6; });
  QJsonObject state = State();
  ASSERT_EQ(state["queryMarkers"].toArray().size(), 5);
  EXPECT_EQ(state["queryMarkers"].toArray()[0].toObject()["info"].toString(), "Car1,2008/06/27:04:09:12");
  EXPECT_EQ(state["queryLine"].toArray().size(), 5);
  // A second page replaces the first.
  page.resize(2);
  // Two markers and two line points must remain, not seven: drawing a page first removes the one
  // before it.
  view_->DrawQueryPage(&page, [](const std::string&) { return -1; });
  state = State();
  EXPECT_EQ(state["queryMarkers"].toArray().size(), 2);
  EXPECT_EQ(state["queryLine"].toArray().size(), 2);
  view_->RemoveQueryLayer();
  state = State();
  EXPECT_TRUE(state["queryMarkers"].toArray().isEmpty());
  // The removed line is reported as JSON null, not as an empty array, hence the different check
  // from the markers.
  EXPECT_TRUE(state["queryLine"].isNull());
}

TEST_F(MapPageTest, CoordinateQueryFlagAndGeofencePins) {
  Start();
  view_->CoordinateQuery(-25.0416666667, -121.5083333333);
  QJsonObject flag = State()["flag"].toObject();
  EXPECT_EQ(flag["text"].toString(), "Position : -25.041667,-121.508333");
  // The flag stands at the rounded position too: -25.0416666667 is sent with six decimals as
  // -25.041667, the same digits as in its text.
  EXPECT_DOUBLE_EQ(flag["at"].toArray()[0].toDouble(), -25.041667);
  EXPECT_TRUE(flag["icon"].toString().endsWith("/Template/flag.png"));

  // The arguments are latitude, longitude, the pin's slot and its icon address. Slots 0 and 1 are
  // filled, and the two checks below read a longitude and a latitude to catch swapped coordinates.
  view_->bridge().Call("createGeoFenceMarker", {"10.5", "20.5", "0", "file:///x/red-pushpin.png"});
  view_->bridge().Call("createGeoFenceMarker", {"11.5", "21.5", "1", "file:///x/grn-pushpin.png"});
  QJsonArray fence = State()["fence"].toArray();
  EXPECT_EQ(fence[0].toArray()[1].toDouble(), 20.5);
  EXPECT_EQ(fence[1].toArray()[0].toDouble(), 11.5);
  // Removing a pin empties its slot without moving the other, so pin 1 keeps its index.
  view_->bridge().Call("removeGeoFenceMarker", {"0"});
  fence = State()["fence"].toArray();
  EXPECT_TRUE(fence[0].isNull());
  EXPECT_FALSE(fence[1].isNull());
  // 2 is neither of the two slots, yet it removes the pin in slot 1. Slot 0 is already empty at
  // this point.
  view_->bridge().Call("removeGeoFenceMarker", {"2"});
  EXPECT_TRUE(State()["fence"].toArray()[1].isNull());
}

TEST_F(MapPageTest, FailedCallsAreReportedWithTheFunctionNameAndDrawingGoesOn) {
  Start();
  view_->bridge().Call("NoSuchFunction", {"1"});
  view_->bridge().Call("eval", {"throw new Error('broken')"});
  view_->CoordinateQuery(1, 2);
  // Reading the state also waits for the calls before it, so their failures have been recorded by
  // the time the notices are compared.
  ASSERT_TRUE(State()["flag"].isObject());
  EXPECT_EQ(notices_.messages, (QStringList{"NoSuchFunction", "eval"}));
  EXPECT_EQ(notices_.captions.value(0), "JScripCall error");
  EXPECT_TRUE(view_->bridge().LastError().isEmpty());  // the last call succeeded

  // A batch goes on past a failing call and reports only that one.
  view_->bridge().Run({{"createQueryMarker", {"1", "2", "a", "file:///"}},
                       {"NoSuchFunction", {}},
                       {"createQueryMarker", {"3", "4", "b", "file:///"}}});
  // Both markers around the failing call are drawn, and the notices grow from two to three.
  EXPECT_EQ(State()["queryMarkers"].toArray().size(), 2);
  EXPECT_EQ(notices_.messages.size(), 3);
  EXPECT_EQ(notices_.messages.value(2), "NoSuchFunction");
}

TEST(MapPageMissingTest, MissingTemplateIsReportedAndEveryCallFailsWithoutAMap) {
  test::TempDir empty;
  Settings settings;
  settings.tileServer.clear();
  test::RecordingNotices notices;
  // The folder exists but holds no page, so loading fails at once and no start signal needs
  // waiting for.
  MapView view(settings, empty.path().string(), notices);
  EXPECT_FALSE(view.LoadPage());
  EXPECT_FALSE(view.IsMapReady());
  ASSERT_EQ(notices.messages.size(), 1);
  EXPECT_EQ(notices.messages[0], "Google Map file is not found, please reinstall Norvane.");
  // No event loop runs between this call and the checks, so without a map the failure must be
  // reported before the call returns.
  view.CoordinateQuery(1, 2);
  EXPECT_EQ(notices.messages.value(1), "CoordQuery");
  EXPECT_EQ(view.bridge().LastError(), "JSCall Error:\nNULL pointer");
  bool answered = false;
  // The callback must also run with an empty result before ReadMapInfo() returns; the check below
  // does not wait for it.
  view.ReadMapInfo([&](std::optional<QString> info) {
    answered = true;
    EXPECT_FALSE(info.has_value());
  });
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace norvane::app
