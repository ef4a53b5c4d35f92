#pragma once
// Web Mercator tile arithmetic (the XYZ scheme of the tile servers): which
// tiles cover a view for a range of zoom levels, and how big a download of
// them would be.
#include <cstdint>
#include <vector>

namespace norvane {

inline constexpr int kMaxTileZoom = 19;
// A download asks the tile server for at most this many tiles; its operators
// allow no bulk downloads beyond a small area.
inline constexpr uint64_t kMaxDownloadTiles = 20000;
// Size assumed for a tile when the cache holds none to measure.
inline constexpr uint64_t kTypicalTileBytes = 15 * 1024;

struct TileId {
  int zoom = 0;
  int x = 0;
  int y = 0;  // 0 = north edge (XYZ), not the MBTiles TMS row
  bool operator==(const TileId&) const = default;
};

struct GeoBounds {
  double south = 0, west = 0, north = 0, east = 0;
};

int TileColumn(double longitude, int zoom);
int TileRow(double latitude, int zoom);

// Every tile meeting `bounds` at zoom levels minZoom..maxZoom, coarsest first.
// A view wider than the world (or crossing the date line) is clamped to it.
std::vector<TileId> TilesInArea(const GeoBounds& bounds, int minZoom, int maxZoom);
uint64_t CountTilesInArea(const GeoBounds& bounds, int minZoom, int maxZoom);

// The deepest zoom level up to maxZoom whose tiles from minZoom on stay
// within `cap`; minZoom - 1 when even minZoom alone is over it.
int DeepestZoomWithin(const GeoBounds& bounds, int minZoom, int maxZoom, uint64_t cap);

}  // namespace norvane
