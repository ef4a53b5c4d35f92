#pragma once
// Where a map tile comes from: the operator's own MBTiles file (MBTILES
// setting, read only) first, then the program's tile cache, then the tile
// server (TILESERVER; empty = none), whose tile is stored in the cache before
// it is handed out. The map's tile requests and the area download both go
// through Find, so a downloaded area is exactly what the map will show.
//
// The cache file is created only when a fetched tile must be stored: a
// program that works offline leaves no empty cache behind.
//
// Thread contract: Find and the readers may run on several threads at once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "map/mbtiles_file.h"
#include "map/tile_area.h"

namespace norvane {

struct TileSourceConfig {
  std::string tileServer;               // URL template; empty = no network
  std::filesystem::path userFile;       // empty = none
  std::filesystem::path cacheFile;
  bool operator==(const TileSourceConfig&) const = default;
};

// $XDG_CACHE_HOME/Norvane/tiles.mbtiles
std::filesystem::path DefaultTileCacheFile();

// The credit the map shows for its tiles: the server's own for the default
// server, its host name for any other, nothing without a server.
std::string TileAttribution(const std::string& tileServer);

class TileSource {
 public:
  explicit TileSource(TileSourceConfig config);

  std::optional<std::string> Find(const TileId& tile, const std::atomic<bool>* cancel = nullptr);
  // In the operator's file or the cache: a download skips it.
  bool IsAvailableOffline(const TileId& tile);
  // Mean tile size in the cache, for a download's size estimate.
  uint64_t TypicalTileBytes();
  bool HasServer() const { return !config_.tileServer.empty(); }
  const TileSourceConfig& config() const { return config_; }

 private:
  MbtilesFile* Cache(bool create);

  const TileSourceConfig config_;
  const std::unique_ptr<MbtilesFile> userFile_;
  std::mutex cacheMutex_;
  std::unique_ptr<MbtilesFile> cache_;
};

}  // namespace norvane
