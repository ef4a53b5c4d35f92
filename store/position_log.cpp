#include "store/position_log.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>

#include "platform/utf8_text.h"
#include "store/odbc_statement.h"
#include "store/query_value.h"
#include "store/report_key.h"
#include "store/schema_columns.h"

namespace norvane {
namespace {

// A batch goes in as statements of this many rows: the SQLite driver parses
// each execution again, also each row of a parameter array, so one statement
// per report spends most of a batch parsing.
constexpr size_t kRowsPerStatement = 32;
// Up to this many reports go in one execution, as parameter arrays of
// statements: one binding per column instead of one per value.
constexpr size_t kRowsPerExecute = 1024;
// Text columns are sized in characters; UTF-8 needs up to four bytes for one.
constexpr size_t kMaxBytesPerCharacter = 4;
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

// One gpslog column and the report field it holds: a text, cut to the
// column's characters so that whatever a tracker sends can be stored, or a time.
struct ReportColumn {
  const char* name;
  std::string PositionReport::*text;
  int64_t PositionReport::*time;
  size_t maxCharacters;
};

constexpr ReportColumn Text(const char* name, std::string PositionReport::*field) {
  return {name, field, nullptr, static_cast<size_t>(GpslogTextLength(name))};
}

constexpr ReportColumn Time(const char* name, int64_t PositionReport::*field) { return {name, nullptr, field, 0}; }

constexpr ReportColumn kReportColumns[] = {
    Text("imei", &PositionReport::imei),
    Text("source_tel", &PositionReport::trackerPhone),
    Text("receive_date", &PositionReport::receiveDate),
    Text("receive_time", &PositionReport::receiveTime),
    Time("receive_time_long", &PositionReport::receiveTimeLong),
    Text("gps_pos_lat", &PositionReport::latitude),
    Text("gps_pos_lon", &PositionReport::longitude),
    Time("gps_time_long", &PositionReport::gpsTimeLong),
    Text("gps_date", &PositionReport::gpsDate),
    Text("gps_time", &PositionReport::gpsTime),
    Text("gps_status", &PositionReport::gpsStatus),
    Text("gps_altitude", &PositionReport::altitude),
    Text("gps_speed", &PositionReport::speed),
    Text("gps_direciton", &PositionReport::direction),
    Text("gps_number", &PositionReport::satellites),
    Text("message_status", &PositionReport::messageStatus),
};

std::string ColumnText(const std::string& text, size_t maxCharacters) {
  std::string valid = ValidUtf8(text);
  valid.resize(Utf8Prefix(valid, maxCharacters).size());
  return valid;
}

SqlParams RangeParams(const LogRange& range) { return {range.imei, range.from, range.to}; }

// A report already stored (a resend whose answer was lost, or a repeat within
// the batch) is skipped, so it is answered again without a second row, and the
// rest of its batch still goes in. Only that index counts: any other refusal
// still fails the statement. PostgreSQL's partitioned gpslog has the key on
// each partition instead (store/gpslog_partitions.h), which a conflict target
// cannot name; there the statement relies on it being the only unique index.
std::string InsertStatement(size_t rows, bool postgres) {
  std::string names;
  std::string row;
  for (const ReportColumn& column : kReportColumns) {
    names += (names.empty() ? "" : ",") + std::string(column.name);
    row += row.empty() ? "(?" : ",?";
  }
  names += std::string(",") + kReportKeyColumn.name;
  // The statement layer binds no NULL: an empty key becomes one in the SQL.
  row += ",nullif(?,'')";
  std::string sql = "insert into gpslog (" + names + ") values ";
  for (size_t i = 0; i < rows; ++i) sql += (i ? "," : "") + row + ")";
  if (postgres) return sql + " on conflict do nothing";
  return sql + " on conflict (imei," + kReportKeyColumn.name + ") do nothing";
}

// `reports` (a multiple of `rowsPerStatement`) as one execution of the
// statement of that many rows (prepared once per connection and row count).
void InsertStatements(OdbcConnection& connection, std::span<const PositionReport> reports, size_t rowsPerStatement) {
  ParameterArrays arrays(reports.size() / rowsPerStatement);
  for (size_t slot = 0; slot < rowsPerStatement; ++slot) {
    for (const ReportColumn& column : kReportColumns) {
      if (column.text) arrays.AddText(column.maxCharacters * kMaxBytesPerCharacter);
      else arrays.AddNumber();
    }
    arrays.AddText(static_cast<size_t>(kReportKeyColumn.textLength));
  }
  constexpr size_t kColumnsPerReport = std::size(kReportColumns) + 1;
  for (size_t r = 0; r < reports.size(); ++r) {
    const PositionReport& report = reports[r];
    const size_t row = r / rowsPerStatement;
    const size_t first = (r % rowsPerStatement) * kColumnsPerReport;
    for (size_t i = 0; i < std::size(kReportColumns); ++i) {
      const ReportColumn& column = kReportColumns[i];
      if (column.text) arrays.SetText(first + i, row, ColumnText(report.*column.text, column.maxCharacters));
      else arrays.SetNumber(first + i, row, report.*column.time);
    }
    arrays.SetText(first + kColumnsPerReport - 1, row, ReportKey(report).value_or(""));
  }
  connection.PreparedStatement(InsertStatement(rowsPerStatement, connection.IsPostgreSql())).ExecuteArrays(arrays);
}

void InsertRows(OdbcConnection& connection, std::span<const PositionReport> reports) {
  const size_t whole = reports.size() / kRowsPerStatement * kRowsPerStatement;
  if (whole > 0) InsertStatements(connection, reports.first(whole), kRowsPerStatement);
  if (whole < reports.size()) InsertStatements(connection, reports.subspan(whole), reports.size() - whole);
}

// Calls `row` for each fetched row of a gpslog select; returns how many.
size_t ReadReports(OdbcStatement& statement, const std::function<void(PositionReport&&)>& row) {
  if (!statement.Bind()) return 0;
  std::array<int, std::size(kReportColumns)> indexes{};
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = statement.GetColumnIndex(kReportColumns[i].name);
  size_t rows = 0;
  for (bool more = statement.FetchFirst(); more; more = statement.FetchNext()) {
    PositionReport report;
    for (size_t i = 0; i < indexes.size(); ++i) {
      if (kReportColumns[i].text) report.*kReportColumns[i].text = statement.GetValue(indexes[i]);
    }
    row(std::move(report));
    ++rows;
  }
  return rows;
}

}  // namespace

LogTimeType LogTimeTypeOfIndex(int comboIndex) {
  return comboIndex == 0 ? LogTimeType::kTrackerTime : LogTimeType::kLocalTime;
}

void InsertReport(OdbcConnection& connection, const PositionReport& report) {
  InsertRows(connection, std::span<const PositionReport>(&report, 1));
}

PositionLog::PositionLog(ConnectionPool& pool) : pool_(pool) {}

void PositionLog::Insert(const PositionReport& report) {
  PooledConnection connection = pool_.Acquire();
  InsertReport(*connection, report);
}

void PositionLog::InsertBatch(std::span<const PositionReport> reports,
                              const std::function<void(OdbcConnection&)>& alsoInTransaction) {
  if (reports.empty()) return;
  PooledConnection connection = pool_.Acquire();
  connection->BeginTransaction();  // an exception leaves it open: the pool drops the connection
  for (size_t done = 0; done < reports.size(); done += kRowsPerExecute) {
    InsertRows(*connection, reports.subspan(done, std::min(kRowsPerExecute, reports.size() - done)));
  }
  if (alsoInTransaction) alsoInTransaction(*connection);
  connection->Commit();
}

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
  int64_t last = rowid;
  int rowIdColumn = -1;
  ReadReports(*statement, [&](PositionReport&& report) {
    if (rowIdColumn < 0) rowIdColumn = statement->GetColumnIndex("row_id");
    last = std::stoll(statement->GetValue(rowIdColumn));
    row(std::move(report));
  });
  return last;
}

int64_t PositionLog::LastRow() {
  PooledConnection connection = pool_.Acquire();
  return QueryNumber(*connection, "select coalesce(max(rowid), 0) from gpslog");
}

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
  if (!statement->Bind()) return countries;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    countries.push_back({statement->GetValue("ename"), statement->GetValue("code")});
  }
  return countries;
}

}  // namespace norvane
