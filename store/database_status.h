#pragma once
// How big the tracking database has grown and what fills it, for the
// operator's "db status" and the desktop's "Database" dialog: where it is,
// its size (and, for a SQLite file, the free pages inside it), the rows of
// each tracker, and what the retention setting removes now.
//
// Gathering reads every tracker's rows by index (a count per IMEI): on a large
// log it takes a while, so callers run it off any thread that must stay
// responsive.
//
// Thread contract: GatherDatabaseStatus on a connection its caller holds; the
// rest are pure functions.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/odbc_connection.h"
#include "store/retention_policy.h"

namespace norvane {

struct TrackerRowCount {
  std::string imei;
  std::string name;  // the registered tracker's name; empty for an IMEI nobody registered
  int64_t rows = 0;
  int64_t oldestReceiveTime = 0;  // seconds since 1970 UTC
  int64_t newestReceiveTime = 0;
  int64_t expiredRows = 0;  // what the retention setting removes now
};

// Where the database lives. Never carries a password.
struct DatabaseLocation {
  std::string dataSource;
  std::filesystem::path sqliteFile;  // empty on PostgreSQL
  std::string server;                // PostgreSQL only, from the data source
  std::string port;
  std::string database;
};

struct SqliteFileSize {
  uint64_t fileBytes = 0;
  uint64_t walBytes = 0;   // the write-ahead log beside it (-wal)
  uint64_t freeBytes = 0;  // free pages inside the file
  // With incremental vacuum the pages retention frees go back to the file
  // system; without it the file keeps its size after rows go.
  bool incrementalVacuum = false;
};

struct PostgresSize {
  uint64_t gpslogBytes = 0;  // the position log over all its monthly partitions, indexes included
  size_t gpslogPartitions = 0;
  uint64_t databaseBytes = 0;
};

struct DatabaseStatus {
  std::time_t gatheredAt = 0;
  DatabaseLocation location;
  std::optional<SqliteFileSize> sqlite;
  std::optional<PostgresSize> postgres;
  int64_t schemaVersion = 0;  // 0: a database made before the version was recorded
  RetentionPolicy retention;
  // Largest first; ties by IMEI.
  std::vector<TrackerRowCount> trackers;
  int64_t totalRows = 0;
  int64_t expiredRows = 0;
  int64_t oldestReceiveTime = 0;  // over every tracker; 0 when the log is empty
  int64_t newestReceiveTime = 0;

  int64_t TrackersWithExpiredRows() const;
};

// `dataSource` is the name the connection was opened with (its file or
// server is read from it). Throws CGOdbcEx.
DatabaseStatus GatherDatabaseStatus(OdbcConnection& connection, const std::string& dataSource, std::time_t now);

// The summary as plain text lines, times in local time.
std::vector<std::string> DatabaseStatusLines(const DatabaseStatus& status);

// The heading and rows of the per-tracker table as texts (largest first), at
// most `most` rows.
std::vector<std::string> TrackerTableHeading();
std::vector<std::vector<std::string>> TrackerTableRows(const DatabaseStatus& status, size_t most);

// "2008-06-27 13:05:09" in local time; empty for 0 (no time).
std::string LocalTimeText(int64_t time);
// "512 bytes", "3.4 KiB", "12.0 MiB", "1.25 GiB".
std::string ByteSizeText(uint64_t bytes);

}  // namespace norvane
