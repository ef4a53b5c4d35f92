/*
 * Turns longitudes and latitudes into tile columns and rows, and from these lists, counts and
 * limits the tiles that cover an area. The listing, the count and the zoom limit all take their
 * rectangle from SpanAt, so they agree on which tiles belong to an area.
 */
#include "map/tile_area.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norvane {
namespace {

// Mercator has no tile beyond this latitude.
constexpr double kMaxLatitude = 85.0511287798066;

// A level has 2^zoom tiles a side: at zoom 3 longitude 180 computes to column 8 and is held to 7,
// the last one.
int Clamp(int value, int zoom) { return std::clamp(value, 0, (1 << zoom) - 1); }

struct TileSpan {
  int west, east, north, south;
  uint64_t Count() const {
    // Both ends are inclusive. Each side is widened before multiplying because the whole world at
    // zoom 19 is 2^38 tiles, more than an int holds.
    return static_cast<uint64_t>(east - west + 1) * static_cast<uint64_t>(south - north + 1);
  }
};

TileSpan SpanAt(const GeoBounds& bounds, int zoom) {
  const double west = std::max(bounds.west, -180.0);
  const double east = std::min(bounds.east, 180.0);
  return {TileColumn(west, zoom), TileColumn(east, zoom), TileRow(bounds.north, zoom), TileRow(bounds.south, zoom)};
}

}  // namespace

int TileColumn(double longitude, int zoom) {
  const double n = std::ldexp(1.0, zoom);
  return Clamp(static_cast<int>(std::floor((longitude + 180.0) / 360.0 * n)), zoom);
}

int TileRow(double latitude, int zoom) {
  const double n = std::ldexp(1.0, zoom);
  const double radians = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
  // The equator gives y = n / 2, and y grows southwards.
  const double y = (1.0 - std::asinh(std::tan(radians)) / std::numbers::pi) / 2.0 * n;
  return Clamp(static_cast<int>(std::floor(y)), zoom);
}

std::vector<TileId> TilesInArea(const GeoBounds& bounds, int minZoom, int maxZoom) {
  std::vector<TileId> tiles;
  for (int zoom = minZoom; zoom <= maxZoom; ++zoom) {
    const TileSpan span = SpanAt(bounds, zoom);
    for (int x = span.west; x <= span.east; ++x) {
      for (int y = span.north; y <= span.south; ++y) tiles.push_back({zoom, x, y});
    }
  }
  return tiles;
}

uint64_t CountTilesInArea(const GeoBounds& bounds, int minZoom, int maxZoom) {
  uint64_t count = 0;
  for (int zoom = minZoom; zoom <= maxZoom; ++zoom) count += SpanAt(bounds, zoom).Count();
  return count;
}

// Counts add up over the levels: for the whole world from zoom 0 with a cap of 20 the sums are 1,
// 5 and 21, so the answer is 1.
int DeepestZoomWithin(const GeoBounds& bounds, int minZoom, int maxZoom, uint64_t cap) {
  int deepest = minZoom - 1;
  uint64_t count = 0;
  for (int zoom = minZoom; zoom <= maxZoom; ++zoom) {
    count += SpanAt(bounds, zoom).Count();
    if (count > cap) break;
    deepest = zoom;
  }
  return deepest;
}

}  // namespace norvane
