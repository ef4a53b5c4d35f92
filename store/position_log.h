#pragma once
// Table gpslog: one row per received report, the statements that write, read
// and delete rows, and the country list of table TimeZone.
//
// Thread contract: every member may be called from any thread at once; each
// call takes its own pooled connection. The report intake calls Insert or
// InsertBatch from its worker threads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/position_report.h"
#include "store/connection_pool.h"
#include "store/gpslog_insert.h"
#include "store/journal_progress.h"
#include "store/sqlite_report_writer.h"

namespace norvane {

// Which time a query or delete compares: index 0 "Tracker Time" (gps_time_long),
// index 1 "Local Time" (receive_time_long). Rows always come ordered by arrival.
enum class LogTimeType { kTrackerTime = 0, kLocalTime = 1 };
LogTimeType LogTimeTypeOfIndex(int comboIndex);

// Exclusive bounds: a row at exactly `from` or `to` is outside.
struct LogRange {
  std::string imei;
  LogTimeType type = LogTimeType::kTrackerTime;
  int64_t from = 0;
  int64_t to = 0;
};

struct Country {
  std::string name;  // ename
  std::string code;  // code, without "+"
};

class PositionLog {
 public:
  explicit PositionLog(ConnectionPool& pool);
  ~PositionLog();

  // Text fields go in as UTF-8 (ill-formed bytes become U+FFFD), cut at a
  // character boundary to their columns, so that any report can be stored.
  //
  // A report already stored (same tracker, same content with a GPS date; see
  // store/report_key.h) is skipped without an error, also within one batch:
  // a resend is stored once.
  //
  // Stores one report (its own transaction).
  void Insert(const PositionReport& report);
  // Stores all reports in ONE transaction: all are stored or, on a failure
  // (CGOdbcEx), none.
  // `progress`, when given, is written in the same transaction: committed with
  // the reports or not at all. On the embedded database this goes through
  // store/sqlite_report_writer.h, not the pool.
  void InsertBatch(std::span<const PositionReport> reports, const std::optional<JournalMark>& progress = std::nullopt);
  // The same for reports held elsewhere (the journal's records), not moved into one array first.
  void InsertBatch(GpslogRows reports, const std::optional<JournalMark>& progress = std::nullopt);

  // Calls `row` for each stored report in the range, ascending arrival time.
  // The report carries imei, source_tel (as trackerPhone) and the thirteen text
  // columns; trackerName is left empty and the two _long values are 0.
  void Query(const LogRange& range, const std::function<void(PositionReport&&)>& row);
  // Embedded database (SQLite) only, for a reader that follows what other
  // processes store: the reports stored after row `rowid`, at most `limit`,
  // in row order (fields as Query gives them); returns the last row read, or
  // `rowid` when none came.
  int64_t ReadAfterRow(int64_t rowid, size_t limit, const std::function<void(PositionReport&&)>& row);
  // The newest row's id (0 for an empty table); SQLite only.
  int64_t LastRow();
  // Deletes the reports in the range; returns how many went.
  long long Delete(const LogRange& range);

  // After the server dropped a connection (a restart), the idle pooled ones
  // are dead as well: the next work connects anew.
  void DropIdleConnections() { pool_.Clear(); }
  // The connections it works on, for the other tables of the same database.
  ConnectionPool& pool() { return pool_; }
  // Runs `work` on a pooled connection (outside any transaction).
  template <typename Work>
  auto WithConnection(Work&& work) {
    PooledConnection connection = pool_.Acquire();
    return work(*connection);
  }

  // Table TimeZone ordered by name.
  std::vector<Country> Countries();

 private:
  // The writer of the embedded database, or null for any other; under sqliteWriterLock_.
  SqliteReportWriter* EmbeddedWriter();

  ConnectionPool& pool_;
  // Until when (steady clock, ns) batches skip resends: for a while after a
  // batch held one more are likely (trackers reconnecting), and a batch that
  // refuses them would go in twice.
  std::atomic<int64_t> skipResendsUntil_{0};
  std::mutex sqliteWriterLock_;
  std::optional<std::filesystem::path> sqliteFile_;  // empty path unless the embedded database
  std::unique_ptr<SqliteReportWriter> sqliteWriter_;
};

}  // namespace norvane
