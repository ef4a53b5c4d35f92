#pragma once
// The embedded database's batch insert, straight through the SQLite library
// beside its ODBC driver. The driver prepares a statement again on every
// execution and copies every parameter; that cost three times what SQLite
// itself spends storing a report, and the intake stores tens of thousands a
// second. Same file, same library in the process (so the same locks as the
// driver's connections), the same statements, and failures thrown as the
// driver's (CGOdbcEx with SQL state HY000 and SQLite's result code), so that
// store/odbc_failure.h sorts them the same way.
//
// Thread contract: one thread at a time (PositionLog holds a lock around it).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "protocol/position_report.h"
#include "store/gpslog_insert.h"
#include "store/journal_progress.h"

struct sqlite3;
struct sqlite3_stmt;

namespace norvane {

// The write-ahead log is started over once it holds this much: a checkpoint
// that waits for the readers of the moment (store/sqlite_report_writer.cpp).
inline constexpr uintmax_t kSqliteWalBoundBytes = uintmax_t{64} << 20;

class SqliteReportWriter {
 public:
  // Opens nothing yet: the first batch opens the file (never creates it).
  // `busyTimeout`: how long to wait for another writer before "database is locked".
  SqliteReportWriter(std::filesystem::path database, std::chrono::milliseconds busyTimeout);
  ~SqliteReportWriter();
  SqliteReportWriter(const SqliteReportWriter&) = delete;
  SqliteReportWriter& operator=(const SqliteReportWriter&) = delete;

  // Stores all `reports` and `progress` in one transaction, or nothing (throws
  // CGOdbcEx). After a failure the file is closed and opened again by the next
  // batch, as a pool drops a connection that failed.
  void InsertBatch(GpslogRows reports, const std::optional<JournalMark>& progress);

 private:
  void Open();
  void Close();
  void Run(const char* sql);
  sqlite3_stmt* Prepare(const std::string& sql);
  // The first column of a one-row query, or `otherwise` when it gives no row.
  int64_t QueryNumber(const char* sql, int64_t otherwise);
  int64_t PageSize();
  GpslogKey KeyOfGpslog();
  void InsertRows(GpslogRows reports, sqlite3_stmt* statement);
  void Step(sqlite3_stmt* statement);
  [[noreturn]] void Fail(int result);
  // SQLite's hook after each commit of this connection, in place of its automatic checkpoint.
  static int AfterCommit(void* writer, sqlite3* connection, const char* database, int frames);

  const std::filesystem::path database_;
  const std::chrono::milliseconds busyTimeout_;
  sqlite3* connection_ = nullptr;
  sqlite3_stmt* insertMany_ = nullptr;  // kGpslogRowsPerStatement reports
  sqlite3_stmt* insertOne_ = nullptr;
  sqlite3_stmt* writeProgress_ = nullptr;
  int64_t frameBytes_ = 0;  // one page in the write-ahead log, with its frame header
};

}  // namespace norvane
