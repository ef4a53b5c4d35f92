#pragma once
// Storing an area's tiles in the tile cache for offline use, through the same
// TileSource::Find the map's own tile requests use.
//
// Thread contract: a worker thread; `progress` runs on it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "map/tile_area.h"
#include "map/tile_source.h"

namespace norvane {

struct AreaDownloadResult {
  uint64_t fetched = 0;
  uint64_t alreadyOffline = 0;  // in the operator's file or the cache: not asked for again
  uint64_t failed = 0;
  bool cancelled = false;
};

// `progress(done, total)` after every tile.
AreaDownloadResult DownloadArea(TileSource& source, const std::vector<TileId>& tiles, const std::atomic<bool>& cancel,
                                const std::function<void(uint64_t done, uint64_t total)>& progress);

}  // namespace norvane
