#pragma once
// The map's offline commands for a menu: "Offline Map File (MBTiles)..."
// chooses the operator's own tile set (MBTILES), read before the cache and
// the tile server; "Download Map Area for Offline Use..." stores the tiles of
// the view, from its zoom level down to a deeper one, in the tile cache.
#include "settings/settings.h"

class QMenu;

namespace norvane::app {

class MapView;

void AddOfflineMapCommands(QMenu* menu, MapView& map, Settings& settings);

}  // namespace norvane::app
