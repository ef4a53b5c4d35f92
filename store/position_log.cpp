#include "store/position_log.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "store/odbc_statement.h"

namespace norvane {
namespace {

constexpr const char* kInsertInto =
    "insert into gpslog (imei,source_tel,receive_date,receive_time,receive_time_long,gps_pos_lat,gps_pos_lon,"
    "gps_time_long,gps_date,gps_time,gps_status,gps_altitude,gps_speed,gps_direciton,gps_number,message_status) "
    "values ";
constexpr const char* kReportRow = "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// A batch goes in as statements of this many rows: the drivers parse each
// execution again, so one statement per row spends most of a batch parsing.
constexpr size_t kRowsPerInsert = 32;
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
constexpr const char* kSelectCountries = "select * from TimeZone order by ename";

SqlParams ReportParams(const PositionReport& r) {
  return {r.imei,        r.trackerPhone, r.receiveDate, r.receiveTime, r.receiveTimeLong, r.latitude,
          r.longitude,   r.gpsTimeLong,  r.gpsDate,     r.gpsTime,     r.gpsStatus,       r.altitude,
          r.speed,       r.direction,    r.satellites,  r.messageStatus};
}

// The text columns a query hands back, and the report field each fills.
struct TextColumn {
  const char* name;
  std::string PositionReport::*field;
};
constexpr TextColumn kTextColumns[] = {
    {"source_tel", &PositionReport::trackerPhone}, {"receive_date", &PositionReport::receiveDate},
    {"receive_time", &PositionReport::receiveTime}, {"gps_pos_lat", &PositionReport::latitude},
    {"gps_pos_lon", &PositionReport::longitude},    {"gps_date", &PositionReport::gpsDate},
    {"gps_time", &PositionReport::gpsTime},         {"gps_status", &PositionReport::gpsStatus},
    {"gps_altitude", &PositionReport::altitude},    {"gps_speed", &PositionReport::speed},
    {"gps_direciton", &PositionReport::direction},  {"gps_number", &PositionReport::satellites},
    {"message_status", &PositionReport::messageStatus},
};

SqlParams RangeParams(const LogRange& range) { return {range.imei, range.from, range.to}; }

std::string InsertStatement(size_t rows) {
  std::string sql = kInsertInto;
  for (size_t i = 0; i < rows; ++i) sql += (i ? "," : "") + std::string(kReportRow);
  return sql;
}

// All of `reports` in one statement (prepared once per connection and row count).
void InsertRows(OdbcConnection& connection, std::span<const PositionReport> reports) {
  SqlParams params;
  params.reserve(reports.size() * 16);
  for (const PositionReport& report : reports) {
    SqlParams row = ReportParams(report);
    params.insert(params.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
  }
  connection.PreparedStatement(InsertStatement(reports.size())).ExecutePrepared(params);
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

void PositionLog::InsertBatch(std::span<const PositionReport> reports) {
  if (reports.empty()) return;
  PooledConnection connection = pool_.Acquire();
  connection->BeginTransaction();  // an exception leaves it open: the pool drops the connection
  for (size_t done = 0; done < reports.size(); done += kRowsPerInsert) {
    InsertRows(*connection, reports.subspan(done, std::min(kRowsPerInsert, reports.size() - done)));
  }
  connection->Commit();
}

void PositionLog::Query(const LogRange& range, const std::function<void(PositionReport&&)>& row) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(range.type == LogTimeType::kTrackerTime ? kQueryByTrackerTime : kQueryByLocalTime,
                     RangeParams(range));
  if (!statement->Bind()) return;
  std::array<int, std::size(kTextColumns)> indexes{};
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = statement->GetColumnIndex(kTextColumns[i].name);
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    PositionReport report;
    report.imei = range.imei;
    for (size_t i = 0; i < indexes.size(); ++i) report.*kTextColumns[i].field = statement->GetValue(indexes[i]);
    row(std::move(report));
  }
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
