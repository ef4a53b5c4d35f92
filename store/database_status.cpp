/*
 * Collects one picture of the database and turns it into text. GatherDatabaseStatus does the
 * querying and fills a DatabaseStatus, with either the SQLite or the PostgreSQL sizes set
 * according to the connection; the text functions after it read that struct and query nothing. The
 * row counts per tracker come from a walk over the logged IMEIs and are then joined with the
 * expired counts, summed and sorted. The text functions rely on the outcome: on the order for the
 * table, and on 0 as the mark for a missing time.
 */
#include "store/database_status.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>

#include "platform/number_text.h"
#include "store/data_source.h"
#include "store/gpslog_imeis.h"
#include "store/gpslog_partitions.h"
#include "store/odbc_statement.h"
#include "store/query_value.h"
#include "store/users_table.h"

namespace norvane {
namespace {

// SQLite's auto_vacuum value for "incremental".
constexpr int64_t kIncrementalVacuum = 2;

// A file that is missing (no -wal while nothing writes) counts nothing.
uint64_t FileBytes(const std::filesystem::path& file) {
  // The error_code overload reports a failure instead of throwing. Its return value is then no
  // size at all, so `error` has to be tested.
  std::error_code error;
  const uint64_t bytes = std::filesystem::file_size(file, error);
  return error ? 0 : bytes;
}

// An empty sqliteFile is what marks a server: only then are the server's keys read, and for a file
// they stay empty.
DatabaseLocation LocationOf(const std::string& dataSource) {
  DatabaseLocation location;
  location.dataSource = dataSource;
  location.sqliteFile = SqliteFileOfDataSource(dataSource);
  if (location.sqliteFile.empty()) {
    location.server = DataSourceValue(dataSource, "Servername");
    location.port = DataSourceValue(dataSource, "Port");
    location.database = DataSourceValue(dataSource, "Database");
  }
  return location;
}

SqliteFileSize SqliteSizeOf(OdbcConnection& connection, const std::filesystem::path& file) {
  SqliteFileSize size;
  size.fileBytes = FileBytes(file);
  // SQLite names the log by appending to the whole file name: track.db has track.db-wal. Committed
  // pages can sit there until a checkpoint, so it counts towards the size.
  size.walBytes = FileBytes(file.string() + "-wal");
  // Free pages times the page size: 250 free pages of 4096 bytes are 1024000 bytes.
  size.freeBytes = static_cast<uint64_t>(QueryNumber(connection, "pragma freelist_count") *
                                         QueryNumber(connection, "pragma page_size"));
  size.incrementalVacuum = QueryNumber(connection, "pragma auto_vacuum") == kIncrementalVacuum;
  return size;
}

// pg_total_relation_size of the partitioned parent is 0: its rows live in the partitions.
PostgresSize PostgresSizeOf(OdbcConnection& connection) {
  PostgresSize size;
  const std::vector<GpslogPartition> partitions = GpslogPartitions(connection);
  std::unique_ptr<OdbcStatement> partitionSize = connection.CreateStatement();
  // Prepared once and run for each partition. The table name is bound as a value, and the cast
  // resolves it to the table. The function counts indexes and TOAST data too.
  partitionSize->Prepare("select pg_total_relation_size(cast(? as regclass))");
  for (const GpslogPartition& partition : partitions) {
    partitionSize->ExecutePrepared({partition.table});
    if (partitionSize->Bind() && partitionSize->FetchFirst()) {
      size.gpslogBytes += static_cast<uint64_t>(std::stoll(partitionSize->GetValue(0)));
    }
  }
  size.gpslogPartitions = partitions.size();
  size.databaseBytes = static_cast<uint64_t>(QueryNumber(connection, "select pg_database_size(current_database())"));
  return size;
}

// The keys are trimmed, so a lookup must trim as well. Where two registrations trim to the same
// IMEI, emplace keeps the first.
std::map<std::string, std::string> RegisteredNames(OdbcConnection& connection) {
  std::map<std::string, std::string> names;
  for (const TrackerRecord& tracker : SelectAllUsers(connection)) names.emplace(TrimBlanks(tracker.imei), tracker.name);
  return names;
}

std::vector<TrackerRowCount> CountTrackerRows(OdbcConnection& connection) {
  const std::map<std::string, std::string> names = RegisteredNames(connection);
  std::vector<TrackerRowCount> trackers;
  std::unique_ptr<OdbcStatement> count = connection.CreateStatement();
  count->Prepare("select count(*), min(receive_time_long), max(receive_time_long) from gpslog where imei = ?");
  // The walk closes its own read before each visit, so the count can run on the same connection in
  // between.
  ForEachLoggedImei(connection, "gpslog", [&](const std::string& imei) {
    count->ExecutePrepared({imei});
    if (!count->Bind() || !count->FetchFirst()) return;
    TrackerRowCount tracker;
    tracker.imei = imei;
    // Only the name lookup trims. tracker.imei keeps the value as the log holds it, which the
    // later join with the expired counts uses.
    if (const auto name = names.find(TrimBlanks(imei)); name != names.end()) tracker.name = name->second;
    tracker.rows = std::stoll(count->GetValue(0));
    // min and max are null when no row with a time is left, for instance when the rows were
    // removed after the walk found the IMEI. 0 then stands for no time.
    tracker.oldestReceiveTime = count->IsNull(1) ? 0 : std::stoll(count->GetValue(1));
    tracker.newestReceiveTime = count->IsNull(2) ? 0 : std::stoll(count->GetValue(2));
    trackers.push_back(std::move(tracker));
  });
  return trackers;
}

std::string RowsText(int64_t rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }
std::string TrackersText(int64_t trackers) {
  return std::to_string(trackers) + (trackers == 1 ? " tracker" : " trackers");
}
// 0 means no limit, not zero days: 0 gives "for ever", 1 gives "1 day" and 30 gives "30 days".
std::string DaysText(int64_t days) {
  if (days == 0) return "for ever";
  return std::to_string(days) + (days == 1 ? " day" : " days");
}

// The presence of status.postgres picks the form. Server and port are each left out when the data
// source gave none.
std::string LocationLine(const DatabaseStatus& status) {
  const DatabaseLocation& location = status.location;
  const std::string source = " (data source " + location.dataSource + ")";
  if (!status.postgres) return "Database: SQLite file " + location.sqliteFile.string() + source;
  std::string line = "Database: PostgreSQL database " + location.database;
  if (!location.server.empty()) line += " on " + location.server;
  if (!location.port.empty()) line += " port " + location.port;
  return line + source;
}

std::vector<std::string> SizeLines(const DatabaseStatus& status) {
  if (status.sqlite) {
    const SqliteFileSize& size = *status.sqlite;
    // The log is added to the total: a file of 1048576 bytes with a log of 524288 reads as 1.50
    // MiB, made up of 1.00 MiB and 512.0 KiB.
    return {"Size: " + ByteSizeText(size.fileBytes + size.walBytes) + " (file " + ByteSizeText(size.fileBytes) +
                ", write-ahead log " + ByteSizeText(size.walBytes) + ")",
            "Free inside the file: " + ByteSizeText(size.freeBytes) +
                (size.incrementalVacuum ? "; pages freed by removed rows go back to the file system"
                                        : "; the file keeps its size after rows go (auto_vacuum is not incremental)")};
  }
  if (status.postgres) {
    const PostgresSize& size = *status.postgres;
    return {"Size: database " + ByteSizeText(size.databaseBytes) + "; position log " + ByteSizeText(size.gpslogBytes) +
            " in " + std::to_string(size.gpslogPartitions) + " monthly partitions"};
  }
  return {};
}

// The condition covers both cases that have no name to show, an IMEI not in the map and one with
// an empty name; either gives the bare IMEI.
std::string TrackerLabel(const std::string& imei, const std::map<std::string, std::string>& names) {
  const auto name = names.find(imei);
  return name == names.end() || name->second.empty() ? imei : name->second + " (" + imei + ")";
}

std::vector<std::string> RetentionLines(const DatabaseStatus& status) {
  std::map<std::string, std::string> names;
  // Names come from the trackers that have rows, so an override for a tracker without any is
  // listed by its IMEI alone.
  for (const TrackerRowCount& tracker : status.trackers) names.emplace(TrimBlanks(tracker.imei), tracker.name);
  std::string overrides;
  for (const auto& [imei, days] : status.retention.trackers) {
    overrides += (overrides.empty() ? "" : "; ") + TrackerLabel(imei, names) + " " + DaysText(days);
  }
  const std::string removes = status.expiredRows == 0
                                  ? std::string("nothing")
                                  : RowsText(status.expiredRows) + " of " + TrackersText(status.TrackersWithExpiredRows());
  return {"Retention: keep history " + DaysText(status.retention.days),
          "Retention per tracker: " + (overrides.empty() ? std::string("none") : overrides),
          "Retention removes now: " + removes};
}

}  // namespace

// Counts trackers, not rows: expired counts of 5, 0 and 2 give 2.
int64_t DatabaseStatus::TrackersWithExpiredRows() const {
  return std::count_if(trackers.begin(), trackers.end(), [](const TrackerRowCount& t) { return t.expiredRows > 0; });
}

// The queries run one after another and no transaction is opened here, so with writers active the
// figures need not all belong to the same moment. `now` is passed in so that the expired count and
// gatheredAt share one time.
DatabaseStatus GatherDatabaseStatus(OdbcConnection& connection, const std::string& dataSource, std::time_t now) {
  DatabaseStatus status;
  status.gatheredAt = now;
  status.location = LocationOf(dataSource);
  if (connection.IsPostgreSql()) {
    status.postgres = PostgresSizeOf(connection);
  } else {
    status.sqlite = SqliteSizeOf(connection, status.location.sqliteFile);
  }
  status.schemaVersion = QueryNumber(connection, "select max(version) from schema_version");
  status.retention = LoadRetentionPolicy(connection);
  // Needs the policy loaded just before.
  const std::map<std::string, int64_t> expired = CountExpiredRows(connection, status.retention, now);
  status.trackers = CountTrackerRows(connection);
  for (TrackerRowCount& tracker : status.trackers) {
    // An IMEI without an entry keeps its expiredRows of 0.
    if (const auto rows = expired.find(tracker.imei); rows != expired.end()) tracker.expiredRows = rows->second;
    status.totalRows += tracker.rows;
    status.expiredRows += tracker.expiredRows;
    // 0 here means nothing taken over yet. Without that test the minimum would stay 0, since no
    // time after 1970 is below it.
    if (status.oldestReceiveTime == 0 || tracker.oldestReceiveTime < status.oldestReceiveTime) {
      status.oldestReceiveTime = tracker.oldestReceiveTime;
    }
    status.newestReceiveTime = std::max(status.newestReceiveTime, tracker.newestReceiveTime);
  }
  // The walk delivers IMEIs in ascending order, and the stable sort keeps that order among equal
  // counts. A plain sort would lose the promised order of ties.
  std::stable_sort(status.trackers.begin(), status.trackers.end(),
                   [](const TrackerRowCount& a, const TrackerRowCount& b) { return a.rows > b.rows; });
  return status;
}

std::vector<std::string> DatabaseStatusLines(const DatabaseStatus& status) {
  std::vector<std::string> lines = {LocationLine(status),
                                    "Schema version: " + std::to_string(status.schemaVersion)};
  for (std::string& line : SizeLines(status)) lines.push_back(std::move(line));
  // An empty log has no oldest or newest time to print.
  if (status.trackers.empty()) {
    lines.push_back("Position log: no rows");
  } else {
    lines.push_back("Position log: " + RowsText(status.totalRows) + " of " +
                    TrackersText(static_cast<int64_t>(status.trackers.size())) + ", oldest " +
                    LocalTimeText(status.oldestReceiveTime) + ", newest " + LocalTimeText(status.newestReceiveTime));
  }
  for (std::string& line : RetentionLines(status)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> TrackerTableHeading() { return {"Name", "IMEI", "Rows", "Oldest", "Newest", "Expired"}; }

// The trackers are already sorted, so stopping at `most` keeps the largest. The cells must stay in
// the order of TrackerTableHeading.
std::vector<std::vector<std::string>> TrackerTableRows(const DatabaseStatus& status, size_t most) {
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < status.trackers.size() && i < most; ++i) {
    const TrackerRowCount& tracker = status.trackers[i];
    rows.push_back({tracker.name, tracker.imei, std::to_string(tracker.rows), LocalTimeText(tracker.oldestReceiveTime),
                    LocalTimeText(tracker.newestReceiveTime), std::to_string(tracker.expiredRows)});
  }
  return rows;
}

std::string LocalTimeText(int64_t time) {
  if (time == 0) return {};
  const std::time_t value = static_cast<std::time_t>(time);
  // localtime_r fills the caller's own struct, where localtime would share one buffer between
  // threads.
  std::tm parts{};
  if (!localtime_r(&value, &parts)) return std::to_string(time);  // outside the calendar's range
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Two decimals below 10 and one from there on: 1536 bytes give "1.50 KiB", and 12582912 go through
// 12288 KiB to "12.0 MiB".
std::string ByteSizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The second test stops at the last unit, so 2048 TiB stays "2048.0 TiB" and kUnits is not read
  // past its end.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  return FormatFixed(value, value < 10 ? 2 : 1) + " " + kUnits[unit];
}

}  // namespace norvane
