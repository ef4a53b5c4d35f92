// Map tiles without Qt: the MBTiles file (real SQLite files), the tile area
// arithmetic, and the tile source against a real HTTP tile server on
// 127.0.0.1.
#include <sqlite3.h>

#include <atomic>

#include <gtest/gtest.h>

#include "map/area_download.h"
#include "map/mbtiles_file.h"
#include "map/tile_area.h"
#include "map/tile_fetcher.h"
#include "map/tile_source.h"
#include "settings/settings.h"
#include "tests/support/loopback_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tile_http_server.h"

namespace norvane {
namespace {

// The TMS row stored for `tile`, read with SQLite directly.
int StoredRow(const std::filesystem::path& file, const TileId& tile) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  // Filters on zoom and column only, leaving tile.y out, so the row that comes back is what was
  // really stored. This gives a clear answer only while the column holds a single tile.
  sqlite3_prepare_v2(db, "select tile_row from tiles where zoom_level = ? and tile_column = ?", -1, &query, nullptr);
  sqlite3_bind_int(query, 1, tile.zoom);
  sqlite3_bind_int(query, 2, tile.x);
  // -1 stands for no such tile, as rows start at 0.
  const int row = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one
  // open.
  sqlite3_finalize(query);
  sqlite3_close(db);
  return row;
}

TEST(MbtilesFileTest, StoresTilesUnderTheirTmsRowAndReadsThemBack) {
  test::TempDir dir;
  // The sub directory does not exist yet, so OpenOrCreate has to make it.
  const auto path = dir.path() / "sub" / "tiles.mbtiles";
  auto file = MbtilesFile::OpenOrCreate(path);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->AverageTileBytes());
  // TMS counts rows from the south: at zoom 3 there are 8 rows, so XYZ row 1 is stored as 8 - 1 -
  // 1 = 6.
  const TileId tile{3, 6, 1};
  // The explicit length keeps the bytes after the embedded NUL; without it the string would end
  // after four.
  const std::string data("\x89PNG\0tile", 9);
  ASSERT_TRUE(file->Put(tile, data));
  EXPECT_EQ(file->Get(tile), data);
  EXPECT_TRUE(file->Contains(tile));
  EXPECT_FALSE(file->Get({3, 6, 6}));  // the TMS row number read as an XYZ row is another tile
  EXPECT_EQ(StoredRow(path, tile), 6);
  EXPECT_EQ(file->AverageTileBytes(), 9u);
}

TEST(MbtilesFileTest, ReadOnlyOpenRefusesMissingAndForeignFilesAndNeverWrites) {
  test::TempDir dir;
  EXPECT_FALSE(MbtilesFile::OpenReadOnly(dir.path() / "missing.mbtiles"));
  const auto text = dir.path() / "notes.mbtiles";
  std::FILE* out = std::fopen(text.c_str(), "w");
  std::fputs("not a database", out);
  std::fclose(out);
  // SQLite opens such a file without complaint and reports the problem on first read, so a refusal
  // here means the content was looked at.
  EXPECT_FALSE(MbtilesFile::OpenReadOnly(text));

  const auto path = dir.path() / "own.mbtiles";
  // The writable file object is a temporary, gone at the end of this statement, before the
  // read-only open.
  ASSERT_TRUE(MbtilesFile::OpenOrCreate(path)->Put({1, 0, 0}, "a"));
  auto readOnly = MbtilesFile::OpenReadOnly(path);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->Get({1, 0, 0}), "a");
  EXPECT_FALSE(readOnly->Put({1, 1, 1}, "b"));
  EXPECT_FALSE(readOnly->Contains({1, 1, 1}));
}

TEST(TileAreaTest, KnownTilesAtKnownPlaces) {
  struct Case {
    double latitude, longitude;
    int zoom, x, y;
  };
  // The column is the longitude's share of 360 degrees times 2^zoom, rounded down. For London that
  // is 179.8722 / 360 * 1024 = 511.6, so 511. A point on a tile border belongs to the tile east
  // and south of it, which is why 0,0 at zoom 1 gives 1,1. Longitude 180 would give 32 at zoom 5
  // and is held to the last column, 31.
  const Case cases[] = {
      {0.0, 0.0, 0, 0, 0},
      {0.0, 0.0, 1, 1, 1},
      {51.5074, -0.1278, 10, 511, 340},     // London
      {25.0330, 121.5654, 12, 3431, 1753},  // Taipei
      {-33.8688, 151.2093, 8, 235, 153},    // Sydney
      {89.9, -180.0, 5, 0, 0},              // beyond Mercator: the edge tile
      {-89.9, 180.0, 5, 31, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TileColumn(c.longitude, c.zoom), c.x) << c.latitude << "," << c.longitude << " z" << c.zoom;
    EXPECT_EQ(TileRow(c.latitude, c.zoom), c.y) << c.latitude << "," << c.longitude << " z" << c.zoom;
  }
}

TEST(TileAreaTest, TilesOfAnAreaCountAndCap) {
  const GeoBounds world{-85, -180, 85, 180};
  EXPECT_EQ(CountTilesInArea(world, 0, 2), 1u + 4u + 16u);
  const auto tiles = TilesInArea(world, 0, 2);
  EXPECT_EQ(tiles.size(), 21u);
  // Shallow levels come first, so a download cut short has the overview tiles before the detailed
  // ones.
  EXPECT_EQ(tiles.front(), (TileId{0, 0, 0}));
  EXPECT_EQ(tiles.back(), (TileId{2, 3, 3}));
  // Wider than the world (a view that wrapped): clamped, not more tiles.
  EXPECT_EQ(CountTilesInArea({-85, -400, 85, 400}, 0, 2), 21u);

  const GeoBounds city{25.0, 121.5, 25.1, 121.6};
  EXPECT_EQ(CountTilesInArea(city, 12, 12), 6u);  // columns 3430..3431, rows 1752..1754
  // The cap is inclusive: levels 0 to 2 need exactly 21 tiles. With 20 only levels 0 and 1 fit,
  // using 5.
  EXPECT_EQ(DeepestZoomWithin(world, 0, kMaxTileZoom, 21), 2);
  EXPECT_EQ(DeepestZoomWithin(world, 0, kMaxTileZoom, 20), 1);
  // Level 3 alone needs 64 tiles, so the answer is one below the first level asked for. Callers
  // must expect a result smaller than their minimum.
  EXPECT_EQ(DeepestZoomWithin(world, 3, kMaxTileZoom, 63), 2);  // not even its first level fits
  EXPECT_LE(CountTilesInArea(city, 12, DeepestZoomWithin(city, 12, kMaxTileZoom, kMaxDownloadTiles)),
            kMaxDownloadTiles);
  // One level more must break the cap, which shows the answer is the deepest that fits and not
  // just one that does.
  EXPECT_GT(CountTilesInArea(city, 12, DeepestZoomWithin(city, 12, kMaxTileZoom, kMaxDownloadTiles) + 1),
            kMaxDownloadTiles);
}

TEST(TileAttributionTest, DefaultServerCreditOtherwiseTheHost) {
  EXPECT_EQ(TileAttribution(Settings{}.tileServer), "\xC2\xA9 OpenStreetMap contributors");
  // Scheme, port and path are dropped, while the {s} placeholder stays as part of the host.
  EXPECT_EQ(TileAttribution("https://{s}.tiles.example.net:8443/base/{z}/{x}/{y}.png"), "{s}.tiles.example.net");
  EXPECT_EQ(TileAttribution(""), "");
}

class TileSourceTest : public ::testing::Test {
 protected:
  // Each call names the same cache file, so a second source in a test sees what the first one
  // stored. The operator's file is left unset.
  TileSourceConfig Config(const std::string& server) { return {server, {}, dir_.path() / "cache" / "tiles.mbtiles"}; }

  test::TempDir dir_;
  test::TileHttpServer server_;
};

TEST_F(TileSourceTest, FetchesOnceNamingTheProgramThenServesFromTheCache) {
  TileSource source(Config(server_.UrlTemplate()));
  EXPECT_EQ(source.Find({5, 27, 13}), test::TileHttpServer::TilePng());
  EXPECT_EQ(server_.tileRequests(), 1);
  EXPECT_EQ(server_.lastUserAgent(), TileUserAgent());
  EXPECT_TRUE(server_.lastUserAgent().starts_with("Norvane/"));
  EXPECT_EQ(source.Find({5, 27, 13}), test::TileHttpServer::TilePng());
  EXPECT_EQ(server_.tileRequests(), 1);
  // A new source (the next program start) finds it in the cache file.
  server_.Stop();
  // With the server stopped and no template, the cache file is the only place left to find a tile.
  TileSource offline(Config(""));
  EXPECT_TRUE(offline.IsAvailableOffline({5, 27, 13}));
  EXPECT_EQ(offline.Find({5, 27, 13}), test::TileHttpServer::TilePng());
  EXPECT_FALSE(offline.Find({5, 27, 14}));
}

TEST_F(TileSourceTest, FailuresAreNoTileAndCacheNothing) {
  struct Case {
    const char* what;
    std::string server;
  };
  const Case cases[] = {
      {"404", "http://127.0.0.1:" + std::to_string(server_.port()) + "/missing/{z}/{x}/{y}"},
      {"refused", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/{z}/{x}/{y}.png"},
      {"not http", "file:///etc/{z}/{x}/{y}"},
  };
  for (const Case& c : cases) {
    TileSource source(Config(c.server));
    EXPECT_FALSE(source.Find({4, 1, 2})) << c.what;
    // A failed fetch must not even create the cache file.
    EXPECT_FALSE(std::filesystem::exists(Config("").cacheFile)) << c.what;
  }
  // None of the cases counts as a tile request, not even the first, which addresses this server's
  // own port.
  EXPECT_EQ(server_.tileRequests(), 0);
}

TEST_F(TileSourceTest, OperatorFileComesFirstAndIsNeverWritten) {
  const auto own = dir_.path() / "own.mbtiles";
  ASSERT_TRUE(MbtilesFile::OpenOrCreate(own)->Put({6, 10, 20}, "own tile"));
  TileSourceConfig config = Config(server_.UrlTemplate());
  config.userFile = own;
  TileSource source(config);
  EXPECT_EQ(source.Find({6, 10, 20}), "own tile");
  EXPECT_EQ(server_.tileRequests(), 0);
  EXPECT_EQ(source.Find({6, 10, 21}), test::TileHttpServer::TilePng());  // not in the file: fetched, into the cache
  EXPECT_EQ(server_.tileRequests(), 1);
  EXPECT_FALSE(MbtilesFile::OpenReadOnly(own)->Contains({6, 10, 21}));
  EXPECT_TRUE(MbtilesFile::OpenReadOnly(config.cacheFile)->Contains({6, 10, 21}));
}

TEST_F(TileSourceTest, AreaDownloadSkipsWhatIsOfflineAndStopsOnCancel) {
  TileSource source(Config(server_.UrlTemplate()));
  // Puts one tile of the area in the cache beforehand, so the download has something to skip.
  ASSERT_TRUE(source.Find({1, 0, 0}));
  const auto tiles = TilesInArea({-85, -180, 85, 180}, 0, 2);
  std::atomic<bool> cancel{false};
  uint64_t lastDone = 0;
  const auto result = DownloadArea(source, tiles, cancel, [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, tiles.size());
    lastDone = done;
  });
  EXPECT_EQ(result.fetched, 20u);
  EXPECT_EQ(result.alreadyOffline, 1u);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_FALSE(result.cancelled);
  // Progress includes skipped tiles: 20 fetched and 1 already offline make 21.
  EXPECT_EQ(lastDone, tiles.size());
  EXPECT_EQ(server_.tileRequests(), 21);
  EXPECT_EQ(source.TypicalTileBytes(), test::TileHttpServer::TilePng().size());

  const auto deeper = TilesInArea({-85, -180, 85, 180}, 3, 3);
  const auto stopped = DownloadArea(source, deeper, cancel, [&](uint64_t done, uint64_t) {
    // Cancelling from the callback after the fifth of 64 tiles must prevent a sixth request, so
    // the server's count goes from 21 to 26.
    if (done == 5) cancel = true;
  });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.fetched, 5u);
  EXPECT_EQ(server_.tileRequests(), 26);
}

}  // namespace
}  // namespace norvane
