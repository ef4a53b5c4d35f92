// The map's tiles through the program's scheme, in Qt WebEngine against a
// real tile server on 127.0.0.1: the first view fetches its tiles, the same
// view again is drawn from the tile cache, also with the server gone, and the
// scheme serves no file outside the template folder.
#include <filesystem>

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/area_download_dialog.h"
#include "app/map_view.h"
#include "app/offline_map_commands.h"
#include "app/template_folder.h"
#include "map/mbtiles_file.h"
#include "tests/app/recording_notices.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tile_http_server.h"

namespace norvane::app {
namespace {

constexpr int kStartTimeoutMs = 30000;
// Also the limit for a single script answer, since Evaluate() uses it.
constexpr int kTilesTimeoutMs = 20000;

class MapTilesTest : public ::testing::Test {
 protected:
  // The server member is already running when SetUp() is called, so its address can go into the
  // settings. Tests that want no server clear it again before Start().
  void SetUp() override {
    settings_.tileServer = server_.UrlTemplate();
    // The page's own first view: the start moves it nowhere, so every start asks for the same tiles.
    settings_.googleMapLat = "25.03279";
    settings_.googleMapLon = "121.55991";
    settings_.googleScale = "3";
  }

  void Start() {
    view_ = std::make_unique<MapView>(settings_, TemplateFolder(), notices_);
    view_->resize(800, 600);
    view_->show();
    QSignalSpy started(view_.get(), &MapView::mapStarted);
    ASSERT_TRUE(view_->LoadPage());
    ASSERT_TRUE(started.wait(kStartTimeoutMs));
  }

  // runJavaScript() answers later through its callback, so this runs the event loop until the
  // value has arrived. The callback writes to locals of this frame. If no answer comes, the
  // expectation fails and the QVariant is invalid.
  QVariant Evaluate(const QString& script) {
    QVariant answer;
    bool done = false;
    view_->webView()->page()->runJavaScript(script, [&](const QVariant& value) {
      answer = value;
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kTilesTimeoutMs));
    return answer;
  }

  // Tiles of the main map drawn with a decoded image, or -1 while any is still loading.
  int DrawnTiles() {
    // An image that failed to load is also complete, but its natural width is 0. So 0 means that
    // tiles exist and have finished without a picture, and six finished tiles of which two failed
    // give 4. A map without tile elements yet gives -1, like one still loading, so that callers
    // keep waiting.
    return Evaluate(QStringLiteral(
                        "(function () {"
                        "  var tiles = document.querySelectorAll('#map .leaflet-tile-container img.leaflet-tile');"
                        "  var drawn = 0;"
                        "  for (var i = 0; i < tiles.length; i++) {"
                        "    if (!tiles[i].complete) return -1;"
                        "    if (tiles[i].naturalWidth > 0) drawn++;"
                        "  }"
                        "  return tiles.length ? drawn : -1;"
                        "})()"))
        .toInt();
  }

  int WaitForTiles() {
    int drawn = -1;
    // The condition stores its last count in drawn, which saves another round trip to the page.
    // After a timeout the function returns -1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (drawn = DrawnTiles()) >= 0; }, kTilesTimeoutMs));
    return drawn;
  }

  test::TempDir cache_;
  // The order of these members matters. The cache variable is set before a view can be created,
  // and on destruction the view goes first, then the server, the variable and at last the folder.
  test::ScopedEnv cacheHome_{"XDG_CACHE_HOME", cache_.path().string()};
  test::TileHttpServer server_;
  Settings settings_;
  test::RecordingNotices notices_;
  std::unique_ptr<MapView> view_;
};

TEST_F(MapTilesTest, FirstViewFetchesTheSameViewAgainComesFromTheCacheAlsoWithTheServerGone) {
  Start();
  const int firstDrawn = WaitForTiles();
  EXPECT_GT(firstDrawn, 0);
  const int fetched = server_.tileRequests();
  // Not an equality: requests are counted at the server and drawn tiles in the page, and the
  // server may be asked for more than are drawn.
  EXPECT_GE(fetched, firstDrawn);
  EXPECT_TRUE(std::filesystem::exists(cache_.path() / "Norvane" / "tiles.mbtiles"));
  // The tile server is named on the map.
  EXPECT_TRUE(Evaluate(QStringLiteral("document.querySelector('#map .leaflet-control-attribution').textContent"))
                  .toString()
                  .contains(QStringLiteral("127.0.0.1")));

  // The settings are unchanged, so the new view needs the same tiles. An unchanged request count
  // proves that they came from the cache.
  Start();
  EXPECT_EQ(WaitForTiles(), firstDrawn);
  EXPECT_EQ(server_.tileRequests(), fetched);

  // The settings still name the stopped server, so this start covers a lost connection, not a map
  // configured without a server.
  server_.Stop();
  Start();
  EXPECT_EQ(WaitForTiles(), firstDrawn);
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join('|').toStdString();
}

TEST_F(MapTilesTest, WithoutServerOrCacheNoTileIsDrawnAndTheOutlinesStay) {
  settings_.tileServer.clear();
  Start();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Evaluate(QStringLiteral("JSON.parse(NorvaneTestState()).offlineLayers")).toInt() >= 1; },
      kTilesTimeoutMs));
  // 0 is awaited, not -1: the tile elements must be there and finished, with no picture in them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return DrawnTiles() == 0; }, kTilesTimeoutMs));
  EXPECT_EQ(server_.tileRequests(), 0);
  // Without a tile server not even the cache folder is created.
  EXPECT_FALSE(std::filesystem::exists(cache_.path() / "Norvane"));
}

TEST_F(MapTilesTest, TheOperatorsMapFileAloneDrawsTheMap) {
  const auto own = cache_.path() / "own.mbtiles";
  {
    // The inner block closes the file before the view opens it.
    auto file = MbtilesFile::OpenOrCreate(own);
    // The bounds are south, west, north, east. Level 3 alone is enough because the start view has
    // scale 3; it covers the world with 8 x 8 = 64 tiles.
    for (const TileId& tile : TilesInArea({-85, -180, 85, 180}, 3, 3)) {
      ASSERT_TRUE(file->Put(tile, test::TileHttpServer::TilePng()));
    }
  }
  settings_.tileServer.clear();
  settings_.mbtilesFile = own.string();
  Start();
  EXPECT_GT(WaitForTiles(), 0);
  EXPECT_EQ(server_.tileRequests(), 0);
  EXPECT_FALSE(std::filesystem::exists(cache_.path() / "Norvane"));
}

TEST_F(MapTilesTest, TheSchemeServesTemplateFilesAndNothingOutsideTheTemplateFolder) {
  Start();
  // A file next to the template folder, which a request must not reach.
  std::string outside;
  // Which file is found does not matter, but it has to exist: a request for a missing file would
  // fail anyway and prove nothing about the folder's limits.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TemplateFolder()).parent_path())) {
    if (entry.is_regular_file()) outside = entry.path().filename().string();
  }
  ASSERT_FALSE(outside.empty());
  const QString name = QString::fromStdString(outside);
  struct Case {
    QString url;
    bool served;
  };
  // The refused addresses climb out with encoded dots, with an encoded slash, and from a subfolder
  // two levels up. The others use an absolute path, an empty path and a missing file. The first
  // two entries show that ordinary files, also in a subfolder, are still delivered.
  const Case cases[] = {
      {QStringLiteral("norvane-map://page/norvane-base.js"), true},
      {QStringLiteral("norvane-map://page/vendor/leaflet.css"), true},
      {QStringLiteral("norvane-map://page/%2e%2e/") + name, false},
      {QStringLiteral("norvane-map://page/..%2f") + name, false},
      {QStringLiteral("norvane-map://page/vendor/%2e%2e%2f%2e%2e%2f") + name, false},
      {QStringLiteral("norvane-map://page//etc/passwd"), false},
      {QStringLiteral("norvane-map://page/"), false},
      {QStringLiteral("norvane-map://page/missing.js"), false},
  };
  for (const Case& c : cases) {
    // The false argument makes the request synchronous, so the script can return the status
    // directly. A request that throws gives 'failed', which counts as not served, like any status
    // other than 200.
    const QString answer = Evaluate(QStringLiteral("(function () {"
                                                   "  var request = new XMLHttpRequest();"
                                                   "  try {"
                                                   "    request.open('GET', '%1', false);"
                                                   "    request.send();"
                                                   "    return String(request.status);"
                                                   "  } catch (e) { return 'failed'; }"
                                                   "})()")
                                        .arg(c.url))
                               .toString();
    EXPECT_EQ(answer == QStringLiteral("200"), c.served) << c.url.toStdString() << " -> " << answer.toStdString();
  }
}

TEST_F(MapTilesTest, TrackIconsOfTheTemplateFolderStillLoad) {
  Start();
  const QString icon = QUrl::fromLocalFile(QString::fromStdString(TemplateFolder() + "/red-pushpin.png")).toString();
  // The image loads after this script has returned, so its handlers leave the outcome in a window
  // variable: -1 while loading, 0 on failure, otherwise the width in pixels. The poll below ends
  // at 0 as well, and the last check then fails without waiting for the timeout.
  Evaluate(QStringLiteral("window.iconWidth = -1;"
                          "var icon = new Image();"
                          "icon.onload = function () { window.iconWidth = icon.naturalWidth; };"
                          "icon.onerror = function () { window.iconWidth = 0; };"
                          "icon.src = '%1';")
               .arg(icon));
  int width = -1;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (width = Evaluate(QStringLiteral("window.iconWidth")).toInt()) >= 0; },
                              kTilesTimeoutMs));
  EXPECT_GT(width, 0);
}

TEST(AreaDownloadDialogTest, ShowsCountAndSizeAndRefusesAboveTheCap) {
  const GeoBounds world{-85, -180, 85, 180};
  AreaDownloadDialog dialog(world, 3, 10000);
  // It offers the deepest level within the cap: levels 3..6 are 64 + 256 + 1024 + 4096 tiles.
  EXPECT_EQ(dialog.deepestZoom(), 6);
  QPushButton* ok = dialog.buttons()->button(QDialogButtonBox::Ok);
  struct Case {
    int deepest;
    const char* count;
    bool allowed;
  };
  // Level 7 adds 16384 tiles to the 5440 of levels 3 to 6, which makes 21824 and exceeds the cap
  // of 20000. The box must still accept 7, so that the user sees the count while OK is disabled.
  const Case cases[] = {{3, "64 tiles", true}, {6, "5440 tiles", true}, {7, "21824 tiles", false}};
  for (const Case& c : cases) {
    // The label and the button are read right after this, so the dialog has to update them within
    // the change of value.
    dialog.zoomBox()->setValue(c.deepest);
    const QString text = dialog.estimateLabel()->text();
    EXPECT_TRUE(text.contains(QString::fromLatin1(c.count))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("20000 tiles at most"))) << text.toStdString();
    EXPECT_EQ(ok->isEnabled(), c.allowed) << c.deepest;
  }
  dialog.zoomBox()->setValue(3);
  // 64 tiles at the 10000 bytes given to the constructor are 640000 bytes, shown as 0.6 MB.
  EXPECT_TRUE(dialog.estimateLabel()->text().contains(QStringLiteral("about 0.6 MB")))
      << dialog.estimateLabel()->text().toStdString();
}

TEST_F(MapTilesTest, TheOfflineCommandsAreInTheMenu) {
  Start();
  QMenu menu;
  AddOfflineMapCommands(&menu, *view_, settings_);
  QStringList texts;
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, QStringList({"Offline Map File (MBTiles)...", "Download Map Area for Offline Use..."}));
  // The download's area is the view.
  std::optional<MapBounds> view;
  bool done = false;
  // The bounds come from the page through a callback, so the test waits for it before reading
  // them.
  view_->ReadMapBounds([&](std::optional<MapBounds> bounds) {
    view = bounds;
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kTilesTimeoutMs));
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->zoom, 3);
  // The stored centre must lie strictly inside the area on all four sides, which also catches
  // swapped or mixed-up edges.
  EXPECT_LT(view->area.south, 25.03279);
  EXPECT_GT(view->area.north, 25.03279);
  EXPECT_LT(view->area.west, 121.55991);
  EXPECT_GT(view->area.east, 121.55991);
}

}  // namespace
}  // namespace norvane::app
