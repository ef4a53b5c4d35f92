#include "store/position_log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>

#include "store/data_source.h"
#include "store/gpslog_arrays.h"
#include "store/gpslog_insert.h"
#include "store/journal_progress.h"
#include "store/odbc_failure.h"
#include "store/odbc_statement.h"
#include "store/query_value.h"

namespace norvane {
namespace {

// Up to this many reports go in one execution (on PostgreSQL one array per column).
constexpr size_t kRowsPerExecute = 1024;
constexpr const char* kUniqueViolation = "23505";
constexpr std::chrono::nanoseconds kSkipResendsAfterOne = std::chrono::minutes(1);
// Both bounds exclusive; rows always in arrival order, whichever time is compared.
constexpr const char* kQueryByTrackerTime =
    "select * from gpslog where imei = ? and gps_time_long > ? and gps_time_long < ? "
    "order by receive_time_long asc";
constexpr const char* kQueryByLocalTime =
    "select * from gpslog where imei = ? and receive_time_long > ? and receive_time_long < ? "
    "order by receive_time_long asc";
constexpr const char* kDeleteByTrackerTime =
    "delete from gpslog where imei = ? and gps_time_long > ? and gps_time_long < ?";
constexpr const char* kDeleteByLocalTime =
    "delete from gpslog where imei = ? and receive_time_long > ? and receive_time_long < ?";
constexpr const char* kQueryAfterRow = "select rowid as row_id, * from gpslog where rowid > ? order by rowid limit ?";
constexpr const char* kSelectCountries = "select * from TimeZone order by ename";

// The order must match the question marks of the four range statements: imei, lower bound, upper
// bound.
SqlParams RangeParams(const LogRange& range) { return {range.imei, range.from, range.to}; }

// PostgreSQL's insert of up to kRowsPerExecute reports: one array per column.
void InsertArrays(OdbcConnection& connection, GpslogRows reports, GpslogResends resends) {
  const std::vector<std::string> arrays = GpslogColumnArrays(reports);
  connection.PreparedStatement(GpslogArraysInsertStatement(resends))
      .ExecutePrepared(SqlParams(arrays.begin(), arrays.end()));
}

// The batch in one transaction on PostgreSQL; false (rolled back) when
// resends are refused and it holds one.
bool InsertBatchOnce(OdbcConnection& connection, GpslogRows rows, const std::optional<JournalMark>& progress,
                     GpslogResends resends) {
  connection.BeginTransaction();  // an exception leaves it open: the pool drops the connection
  try {
    for (size_t done = 0; done < rows.size(); done += kRowsPerExecute) {
      InsertArrays(connection, rows.subspan(done, std::min(kRowsPerExecute, rows.size() - done)), resends);
    }
  } catch (const CGOdbcEx& error) {
    if (resends != GpslogResends::kRefuse || SqlStateOf(error) != kUniqueViolation) throw;
    connection.Rollback();
    return false;
  }
  if (progress) WriteJournalProgress(connection, *progress);
  connection.Commit();
  return true;
}

// Calls `row` for each fetched row of a gpslog select; returns how many.
size_t ReadReports(OdbcStatement& statement, const std::function<void(PositionReport&&)>& row) {
  if (!statement.Bind()) return 0;
  std::array<int, std::size(kGpslogReportColumns)> indexes{};
  // `select *` leaves the column order to the table, so positions are looked up by name, once for
  // the result instead of once per value.
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = statement.GetColumnIndex(kGpslogReportColumns[i].name);
  size_t rows = 0;
  for (bool more = statement.FetchFirst(); more; more = statement.FetchNext()) {
    PositionReport report;
    for (size_t i = 0; i < indexes.size(); ++i) {
      // Only text columns are copied; the time columns keep the values a new PositionReport starts
      // with.
      if (kGpslogReportColumns[i].text) report.*kGpslogReportColumns[i].text = statement.GetValue(indexes[i]);
    }
    row(std::move(report));
    ++rows;
  }
  return rows;
}

}  // namespace

// Any index but 0 means local time, a negative one included.
LogTimeType LogTimeTypeOfIndex(int comboIndex) {
  return comboIndex == 0 ? LogTimeType::kTrackerTime : LogTimeType::kLocalTime;
}

PositionLog::PositionLog(ConnectionPool& pool) : pool_(pool) {}

PositionLog::~PositionLog() = default;

void PositionLog::Insert(const PositionReport& report) {
  const PositionReport* const row = &report;
  InsertBatch(GpslogRows(&row, 1));
}

// Collects pointers only, no copies of the reports, and leaves the work to the other overload.
void PositionLog::InsertBatch(std::span<const PositionReport> reports, const std::optional<JournalMark>& progress) {
  std::vector<const PositionReport*> rows;
  rows.reserve(reports.size());
  for (const PositionReport& report : reports) rows.push_back(&report);
  InsertBatch(GpslogRows(rows), progress);
}

void PositionLog::InsertBatch(GpslogRows reports, const std::optional<JournalMark>& progress) {
  if (reports.empty()) return;
  const std::vector<const PositionReport*> rows = InTrackerOrder(reports);
  {
    std::lock_guard hold(sqliteWriterLock_);
    if (SqliteReportWriter* writer = EmbeddedWriter()) {
      writer->InsertBatch(rows, progress);
      return;
    }
  }
  // Any other data source is PostgreSQL, the one server database the program takes.
  PooledConnection connection = pool_.Acquire();
  // Skipping resends checked PostgreSQL's unique key before each row went in,
  // a fifth of the server's time per stored report, for resends that only a
  // lost answer brings. So a batch goes in with them refused, and one that
  // holds a resend goes again, whole, with them skipped.
  const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (now >= skipResendsUntil_.load()) {
    if (InsertBatchOnce(*connection, rows, progress, GpslogResends::kRefuse)) return;
    skipResendsUntil_ = now + kSkipResendsAfterOne.count();
  }
  InsertBatchOnce(*connection, rows, progress, GpslogResends::kSkip);
}

// The caller must hold sqliteWriterLock_, since both members are filled in here on first use. An
// unset sqliteFile_ means not asked yet; a set but empty path means another database, so the data
// source is looked up once. The returned pointer stays owned by this object.
SqliteReportWriter* PositionLog::EmbeddedWriter() {
  // Looked up at the first batch: a program that only reads never asks.
  if (!sqliteFile_) sqliteFile_ = SqliteFileOfDataSource(pool_.source().name);
  if (sqliteFile_->empty()) return nullptr;
  if (!sqliteWriter_) {
    sqliteWriter_ = std::make_unique<SqliteReportWriter>(*sqliteFile_, SqliteBusyTimeoutOfDataSource(pool_.source().name));
  }
  return sqliteWriter_.get();
}

// `row` runs while this call still holds its connection, and an exception from it ends the reading
// and reaches the caller.
void PositionLog::Query(const LogRange& range, const std::function<void(PositionReport&&)>& row) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(range.type == LogTimeType::kTrackerTime ? kQueryByTrackerTime : kQueryByLocalTime,
                     RangeParams(range));
  ReadReports(*statement, row);
}

int64_t PositionLog::ReadAfterRow(int64_t rowid, size_t limit, const std::function<void(PositionReport&&)>& row) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(kQueryAfterRow, {rowid, static_cast<int64_t>(limit)});
  // Starting from `rowid` means an empty result returns the caller's own position, ready for the
  // next call.
  int64_t last = rowid;
  int rowIdColumn = -1;
  ReadReports(*statement, [&](PositionReport&& report) {
    // The index can be asked for only after ReadReports has bound the result, so it is looked up
    // at the first row and kept; -1 marks it as not looked up yet.
    if (rowIdColumn < 0) rowIdColumn = statement->GetColumnIndex("row_id");
    last = std::stoll(statement->GetValue(rowIdColumn));
    row(std::move(report));
  });
  return last;
}

int64_t PositionLog::LastRow() {
  PooledConnection connection = pool_.Acquire();
  // max() over an empty table is NULL, which coalesce turns into 0.
  return QueryNumber(*connection, "select coalesce(max(rowid), 0) from gpslog");
}

// Chooses the time column and bounds as Query does, so the same range covers the same rows in
// both.
long long PositionLog::Delete(const LogRange& range) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(range.type == LogTimeType::kTrackerTime ? kDeleteByTrackerTime : kDeleteByLocalTime,
                     RangeParams(range));
  return statement->AffectedRows();
}

std::vector<Country> PositionLog::Countries() {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(kSelectCountries);
  std::vector<Country> countries;
  // A result that cannot be bound gives an empty list, not an error.
  if (!statement->Bind()) return countries;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    countries.push_back({statement->GetValue("ename"), statement->GetValue("code")});
  }
  return countries;
}

}  // namespace norvane
