/*
 * Walks the tile list in order on the calling thread, counts each tile as already offline, fetched
 * or failed, and stops early once `cancel` is set.
 */
#include "map/area_download.h"

namespace norvane {

AreaDownloadResult DownloadArea(TileSource& source, const std::vector<TileId>& tiles, const std::atomic<bool>& cancel,
                                const std::function<void(uint64_t done, uint64_t total)>& progress) {
  AreaDownloadResult result;
  uint64_t done = 0;
  for (const TileId& tile : tiles) {
    if (cancel) {
      result.cancelled = true;
      break;
    }
    if (source.IsAvailableOffline(tile)) {
      ++result.alreadyOffline;
    } else if (source.Find(tile, &cancel)) {
      ++result.fetched;
    } else if (!cancel) {
      // A Find that comes back empty after `cancel` was set is not counted as failed; the next
      // pass then ends the loop.
      ++result.failed;
    }
    progress(++done, tiles.size());
  }
  return result;
}

}  // namespace norvane
