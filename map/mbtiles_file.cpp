/*
 * Stores map tiles in a SQLite database, keyed by zoom, column and row. Two factories open the
 * database and return null on failure. After that, each operation takes the mutex, prepares its
 * own statement, runs it, and finalises it before the lock is released. Rows are flipped while
 * binding, so callers keep their own numbering and never see the file's.
 */
#include "map/mbtiles_file.h"

#include <sqlite3.h>

namespace norvane {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Can be run on every open: existing tables are kept, and "insert or ignore" leaves metadata that
// is already there.
constexpr const char* kSchema =
    "create table if not exists metadata (name text primary key, value text);"
    "create table if not exists tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob,"
    " primary key (zoom_level, tile_column, tile_row));"
    "insert or ignore into metadata (name, value) values ('name', 'Norvane tile cache'), ('format', 'png'),"
    " ('type', 'baselayer'), ('version', '1');";

constexpr const char* kSelectTile =
    "select tile_data from tiles where zoom_level = ? and tile_column = ? and tile_row = ?";

// MBTiles counts rows from the bottom: at zoom 3 there are 8 rows, so y 2 becomes 8 - 1 - 2 = 5.
// The zoom must be 0 to 30 for this to fit an int.
int TmsRow(const TileId& tile) { return (1 << tile.zoom) - 1 - tile.y; }

// One prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  // A failed prepare leaves the pointer null; Row() and Done() then return false, and finalising
  // null does nothing.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }
  // Fills placeholders 1 to 3, so a statement used with it must name zoom, column and row first
  // and in that order.
  Statement& Bind(const TileId& tile) {
    sqlite3_bind_int(statement_, 1, tile.zoom);
    sqlite3_bind_int(statement_, 2, tile.x);
    sqlite3_bind_int(statement_, 3, TmsRow(tile));
    return *this;
  }
  bool Row() { return Ok() && sqlite3_step(statement_) == SQLITE_ROW; }
  bool Done() { return Ok() && sqlite3_step(statement_) == SQLITE_DONE; }
  sqlite3_stmt* get() { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Copies the bytes, because SQLite's pointer is only valid until the statement is stepped again or
// finalised. SQLite returns null for both NULL and a zero-length blob, and either becomes an empty
// string.
std::string Blob(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

sqlite3* Open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    return nullptr;
  }
  // Makes a call wait up to 5 seconds for another connection's lock before it fails as busy.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

}  // namespace

std::unique_ptr<MbtilesFile> MbtilesFile::OpenReadOnly(const std::filesystem::path& path) {
  sqlite3* db = Open(path, SQLITE_OPEN_READONLY);
  if (db == nullptr) return nullptr;
  std::unique_ptr<MbtilesFile> file(new MbtilesFile(db));
  // A file that is no tile set (or no SQLite file) is refused now rather than at every tile.
  if (!Statement(db, kSelectTile).Ok()) {
    // The probe statement was finalised at the end of the condition, so `file` can close the
    // database here; sqlite3_close refuses while statements are open.
    return nullptr;
  }
  return file;
}

std::unique_ptr<MbtilesFile> MbtilesFile::OpenOrCreate(const std::filesystem::path& path) {
  std::error_code error;
  // The error is not examined: if the folder is still missing, the open below fails and null is
  // returned.
  std::filesystem::create_directories(path.parent_path(), error);
  sqlite3* db = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (db == nullptr) return nullptr;
  std::unique_ptr<MbtilesFile> file(new MbtilesFile(db));
  // The window's tile requests and a download may write at the same time from different processes too.
  sqlite3_exec(db, "pragma journal_mode = wal;", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
  return file;
}

MbtilesFile::~MbtilesFile() { sqlite3_close(db_); }

std::optional<std::string> MbtilesFile::Get(const TileId& tile) const {
  const std::lock_guard lock(mutex_);
  Statement query(db_, kSelectTile);
  // A missing tile and a failed query both give nothing; a tile stored with no bytes gives an
  // empty string.
  if (!query.Bind(tile).Row()) return std::nullopt;
  return Blob(query.get(), 0);
}

bool MbtilesFile::Contains(const TileId& tile) const {
  const std::lock_guard lock(mutex_);
  // Selects a constant instead of the blob, so no tile data is copied just to test for presence.
  Statement query(db_, "select 1 from tiles where zoom_level = ? and tile_column = ? and tile_row = ?");
  return query.Bind(tile).Row();
}

bool MbtilesFile::Put(const TileId& tile, const std::string& data) {
  const std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "insert or replace into tiles (zoom_level, tile_column, tile_row, tile_data) values (?, ?, ?, ?)");
  if (!insert.Ok()) return false;
  insert.Bind(tile);
  // The blob is placeholder 4, after the three that Bind fills. SQLITE_TRANSIENT makes SQLite take
  // its own copy of the bytes.
  sqlite3_bind_blob(insert.get(), 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  return insert.Done();
}

std::optional<uint64_t> MbtilesFile::AverageTileBytes() const {
  const std::lock_guard lock(mutex_);
  Statement query(db_, "select avg(length(tile_data)) from tiles");
  // An average over an empty table is one row holding NULL, not zero rows, so both cases are
  // tested.
  if (!query.Row() || sqlite3_column_type(query.get(), 0) == SQLITE_NULL) return std::nullopt;
  // The fraction is dropped: 1000.9 becomes 1000.
  return static_cast<uint64_t>(sqlite3_column_double(query.get(), 0));
}

}  // namespace norvane
