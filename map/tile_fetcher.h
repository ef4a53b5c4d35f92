#pragma once
// One tile from the tile server named by the TILESERVER setting, a URL
// template with {z}, {x}, {y} (and optionally {s}, answered with "a").
//
// Thread contract: any thread; each call uses its own connection.
#include <atomic>
#include <optional>
#include <string>

#include "map/tile_area.h"

namespace norvane {

// The User-Agent of every tile request: the tile servers' usage rules ask for a program that names itself.
std::string TileUserAgent();

std::string TileUrl(const std::string& urlTemplate, const TileId& tile);

// The tile's bytes, or nothing when the server fails, answers with an HTTP
// error or `cancel` becomes true.
std::optional<std::string> FetchTile(const std::string& urlTemplate, const TileId& tile,
                                     const std::atomic<bool>* cancel = nullptr);

}  // namespace norvane
