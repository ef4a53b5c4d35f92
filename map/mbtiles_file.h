#pragma once
// A tile set in the MBTiles layout: one SQLite file with the tables
// metadata(name, value) and tiles(zoom_level, tile_column, tile_row,
// tile_data), rows counted from the south edge (TMS).
//
// Thread contract: one object may be used from several threads at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "map/tile_area.h"

struct sqlite3;

namespace norvane {

class MbtilesFile {
 public:
  // The operator's own tile set, never written; nullptr when it cannot be read.
  static std::unique_ptr<MbtilesFile> OpenReadOnly(const std::filesystem::path& path);
  // The program's cache, created (with its folder) when missing; nullptr on failure.
  static std::unique_ptr<MbtilesFile> OpenOrCreate(const std::filesystem::path& path);
  ~MbtilesFile();
  MbtilesFile(const MbtilesFile&) = delete;
  MbtilesFile& operator=(const MbtilesFile&) = delete;

  std::optional<std::string> Get(const TileId& tile) const;
  bool Contains(const TileId& tile) const;
  bool Put(const TileId& tile, const std::string& data);
  // Mean size of the stored tiles; nothing when none is stored.
  std::optional<uint64_t> AverageTileBytes() const;

 private:
  explicit MbtilesFile(sqlite3* db) : db_(db) {}

  sqlite3* db_;
  mutable std::mutex mutex_;
};

}  // namespace norvane
