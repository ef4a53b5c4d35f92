/*
 * Answers tile requests from local files first and from the network last, keeping what the network
 * gave. The operator's file is opened once, in the constructor; the cache is opened through Cache
 * when first needed. An opened cache is not replaced while the object lives, so the pointer Cache
 * returns stays valid after its lock is released.
 */
#include "map/tile_source.h"

#include "map/tile_fetcher.h"
#include "platform/xdg_paths.h"

namespace norvane {
namespace {

constexpr const char* kDefaultServerHost = "tile.openstreetmap.org";
constexpr const char* kDefaultServerCredit = "\xC2\xA9 OpenStreetMap contributors";

std::string HostOf(const std::string& url) {
  // Without a scheme the host is taken to start at the first character; a port, path or query ends
  // it.
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find_first_of(":/?", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::filesystem::path DefaultTileCacheFile() { return CacheFolder() / "tiles.mbtiles"; }

std::string TileAttribution(const std::string& tileServer) {
  if (tileServer.empty()) return {};
  const std::string host = HostOf(tileServer);
  // Comparing only the end also accepts a template whose host begins with "{s}.".
  return host.ends_with(kDefaultServerHost) ? kDefaultServerCredit : host;
}

TileSource::TileSource(TileSourceConfig config)
    : config_(std::move(config)),
      userFile_(config_.userFile.empty() ? nullptr : MbtilesFile::OpenReadOnly(config_.userFile)) {}

// Returns nullptr when the file is missing and `create` is false, or when opening fails; cache_
// then stays empty and the next call tries again.
MbtilesFile* TileSource::Cache(bool create) {
  const std::lock_guard lock(cacheMutex_);
  if (!cache_) {
    std::error_code error;
    if (create || std::filesystem::exists(config_.cacheFile, error)) cache_ = MbtilesFile::OpenOrCreate(config_.cacheFile);
  }
  return cache_.get();
}

std::optional<std::string> TileSource::Find(const TileId& tile, const std::atomic<bool>* cancel) {
  if (userFile_) {
    if (auto data = userFile_->Get(tile)) return data;
  }
  if (MbtilesFile* cache = Cache(false)) {
    if (auto data = cache->Get(tile)) return data;
  }
  if (!HasServer()) return std::nullopt;
  auto data = FetchTile(config_.tileServer, tile, cancel);
  if (data) {
    // The tile is returned even when the cache cannot be opened or written.
    if (MbtilesFile* cache = Cache(true)) cache->Put(tile, *data);
  }
  return data;
}

bool TileSource::IsAvailableOffline(const TileId& tile) {
  if (userFile_ && userFile_->Contains(tile)) return true;
  MbtilesFile* cache = Cache(false);
  return cache != nullptr && cache->Contains(tile);
}

uint64_t TileSource::TypicalTileBytes() {
  MbtilesFile* cache = Cache(false);
  const auto average = cache ? cache->AverageTileBytes() : std::nullopt;
  // The assumed size serves both for a missing cache and for an empty one.
  return average.value_or(kTypicalTileBytes);
}

}  // namespace norvane
