// Time to the first map tile drawn: the map page in Qt WebEngine with its
// tiles from a tile server on 127.0.0.1 (empty cache: every tile fetched and
// stored) against the same view from the tile cache; and the tile source
// alone, per tile, fetched against cached.
//
//   map_tile_bench [--runs N]
// Prints the median and worst of N page loads each way (from the load to the
// first tile drawn and to every tile of the view drawn) and the mean time per
// tile of TileSource::Find.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/map_scheme.h"
#include "app/map_view.h"
#include "app/template_folder.h"
#include "map/tile_source.h"
#include "tests/app/recording_notices.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tile_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimeoutMs = 30000;
constexpr int kPollMs = 2;

struct PageTimes {
  double firstTileMs = 0;
  double allTilesMs = 0;
};

// {tiles drawn, tiles still loading} of the main map.
std::pair<int, int> TileState(QWebEnginePage* page) {
  std::pair<int, int> state{0, 1};
  bool done = false;
  page->runJavaScript(QStringLiteral("(function () {"
                                     "  var tiles = document.querySelectorAll('#map img.leaflet-tile');"
                                     "  var drawn = 0, loading = tiles.length ? 0 : 1;"
                                     "  for (var i = 0; i < tiles.length; i++) {"
                                     "    if (tiles[i].complete && tiles[i].naturalWidth > 0) drawn++;"
                                     "    else if (!tiles[i].complete) loading++;"
                                     "  }"
                                     "  return [drawn, loading];"
                                     "})()"),
                      [&](const QVariant& value) {
                        const QVariantList list = value.toList();
                        if (list.size() == 2) state = {list[0].toInt(), list[1].toInt()};
                        done = true;
                      });
  if (!QTest::qWaitFor([&] { return done; }, kTimeoutMs)) std::fprintf(stderr, "the page does not answer\n");
  return state;
}

PageTimes LoadOnce(const norvane::Settings& settings, norvane::test::RecordingNotices& notices) {
  norvane::app::MapView view(settings, norvane::app::TemplateFolder(), notices);
  view.resize(1280, 800);
  view.show();
  QElapsedTimer clock;
  clock.start();
  view.LoadPage();
  PageTimes times;
  while (clock.elapsed() < kTimeoutMs) {
    const auto [drawn, loading] = TileState(view.webView()->page());
    if (drawn > 0 && times.firstTileMs == 0) times.firstTileMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (drawn > 0 && loading == 0) {
      times.allTilesMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      break;
    }
    QTest::qWait(kPollMs);
  }
  return times;
}

void Print(const char* what, std::vector<PageTimes> runs) {
  auto report = [&](const char* label, double PageTimes::*field) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    std::printf("  %-10s %-16s median %7.1f ms   worst %7.1f ms\n", what, label, values[values.size() / 2],
                values.back());
  };
  report("first tile", &PageTimes::firstTileMs);
  report("all tiles", &PageTimes::allTilesMs);
}

double FindMicros(norvane::TileSource& source, const std::vector<norvane::TileId>& tiles) {
  const auto start = Clock::now();
  for (const auto& tile : tiles) {
    if (!source.Find(tile)) std::fprintf(stderr, "tile %d/%d/%d missing\n", tile.zoom, tile.x, tile.y);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(tiles.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  norvane::app::RegisterPageSchemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  norvane::test::TileHttpServer server;
  norvane::test::RecordingNotices notices;
  norvane::Settings settings;
  settings.tileServer = server.UrlTemplate();
  settings.googleMapLat = "25.03279";
  settings.googleMapLon = "121.55991";
  settings.googleScale = "3";

  std::vector<PageTimes> fetched, cached;
  for (int run = 0; run < runs; ++run) {
    norvane::test::TempDir cache;
    norvane::test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    fetched.push_back(LoadOnce(settings, notices));  // empty cache: every tile from the server
    cached.push_back(LoadOnce(settings, notices));   // the same view again: every tile from the cache
  }
  std::printf("map page, 1280x800, zoom 3, %d runs each way (load to tiles drawn):\n", runs);
  Print("fetched", fetched);
  Print("cached", cached);

  norvane::test::TempDir cache;
  norvane::TileSource source({server.UrlTemplate(), {}, cache.path() / "tiles.mbtiles"});
  const auto tiles = norvane::TilesInArea({24.9, 121.4, 25.2, 121.7}, 10, 14);
  const double fetchMicros = FindMicros(source, tiles);
  const double cacheMicros = FindMicros(source, tiles);
  std::printf("TileSource::Find over %zu tiles: fetched and stored %.0f us/tile, from the cache %.0f us/tile\n",
              tiles.size(), fetchMicros, cacheMicros);
  std::printf("tile server requests: %d\n", server.tileRequests());
  for (const QString& message : notices.messages) std::fprintf(stderr, "notice: %s\n", qPrintable(message));
  return notices.messages.isEmpty() ? 0 : 1;
}
